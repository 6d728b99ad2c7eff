// The panel's confirmations: a warning box with 确认 (or the named button) and 取消.
import { h, type VNode } from 'vue'
import { ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message-box/style/css'

/** Resolves true when the user goes ahead. */
export async function confirmAct(message: string | VNode, title: string, confirmButtonText = '确认') {
  try {
    await ElMessageBox.confirm(message, title, {
      type: 'warning',
      confirmButtonText,
      cancelButtonText: '取消',
    })
    return true
  } catch {
    return false
  }
}

/** A question around a quoted name: before, "name" (bold when asked), after. */
export const quoted = (before: string, name: string, after: string, bold = false): string | VNode =>
  bold ? h('span', [before, h('b', `"${name}"`), after]) : `${before}"${name}"${after}`
