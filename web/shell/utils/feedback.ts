import { ElMessage, ElMessageBox, type FormInstance } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import type { ApiEnvelope } from '@/shell/types'

/**
 * A 200 answer. The literal code keeps the guard's false branch typed: a plain envelope there is
 * still an envelope (with its message), not `never`.
 */
export type AnsweredEnvelope<T> = ApiEnvelope<T> & { code: 200 }

/**
 * The answer check of every call: true for a 200 answer; any other answer (or none) shows its
 * message as an error, or `fallback` when it has none.
 */
export function answered<T>(
  res: ApiEnvelope<T> | undefined,
  fallback = '操作失败',
): res is AnsweredEnvelope<T> {
  if (res && res.code === 200) return true
  ElMessage.error(res?.message || fallback)
  return false
}

/** True for a 200 answer, saying nothing otherwise: for side loads whose failure only leaves a list empty. */
export function succeeded<T>(res: ApiEnvelope<T> | null | undefined): res is AnsweredEnvelope<T> {
  return Boolean(res && res.code === 200)
}

export const toast = {
  success: (m: string) => ElMessage.success(m),
  warning: (m: string) => ElMessage.warning(m),
  info: (m: string) => ElMessage.info(m),
  error: (m: string) => ElMessage.error(m),
}

export interface DeleteQuestion {
  message: string
  title: string
  /** The go-ahead button, "确认" unless given. */
  confirmButtonText?: string
  /** Shown when the user declines; `null` says nothing. "取消删除" unless given. */
  cancelledNote?: string | null
}

/** Asks before a delete; resolves true when the user goes ahead. */
export async function confirmDelete(question: DeleteQuestion): Promise<boolean> {
  try {
    await ElMessageBox.confirm(question.message, question.title, {
      type: 'warning',
      confirmButtonText: question.confirmButtonText ?? '确认',
      cancelButtonText: '取消',
    })
    return true
  } catch {
    const note = question.cancelledNote === undefined ? '取消删除' : question.cancelledNote
    if (note !== null) toast.info(note)
    return false
  }
}

/** The list pages' delete: ask, send, and on a 200 answer say "删除成功" and reload the list. */
export async function deleteAfterConfirm(
  question: DeleteQuestion,
  send: () => Promise<ApiEnvelope<unknown> | undefined>,
  reload: () => unknown,
): Promise<void> {
  if (!(await confirmDelete(question))) return
  if (!answered(await send())) return
  toast.success('删除成功')
  await reload()
}

/** An editor's save: validate, send, and on a 200 answer say `success`, close the editor and reload. */
export async function submitEditor(
  form: FormInstance | undefined,
  send: () => Promise<ApiEnvelope<unknown> | undefined>,
  done: { success: string; close: () => void; reload: () => unknown },
): Promise<void> {
  if (!(await form?.validate().catch(() => false))) return
  if (!answered(await send())) return
  toast.success(done.success)
  done.close()
  await done.reload()
}
