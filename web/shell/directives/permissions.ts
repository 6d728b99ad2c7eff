import type { Directive, DirectiveBinding } from 'vue'
import { useAppStore } from '@/shell/store/app'

/**
 * Keeps an element only when the user's button codes allow it. The value is an array of codes;
 * the argument picks the check: "or" (default, any code held) or "and" (every code held).
 * "*" among the user's codes allows everything. Checked once, when the element mounts.
 */
export function hasPermission(
  binding: DirectiveBinding<unknown, string, string>,
  buttonCodes: readonly string[],
): boolean {
  const value: unknown = binding.value
  if (!Array.isArray(value)) throw new Error('请设置操作权限标签值')
  const wanted = value as unknown[]
  const mode: string = binding.arg ?? 'or'
  if (mode !== 'and' && mode !== 'or') throw new Error(`未受支持的检查模式 ：${mode}`)
  if (buttonCodes.includes('*')) return true
  if (mode === 'and') return wanted.every((code) => typeof code === 'string' && buttonCodes.includes(code))
  return buttonCodes.some((code) => wanted.includes(code))
}

export const permissions: Directive<HTMLElement, string[], string, string> = {
  mounted(el, binding) {
    const codes = useAppStore().getBtnMenu ?? []
    if (!hasPermission(binding, codes)) el.parentNode?.removeChild(el)
  },
}
