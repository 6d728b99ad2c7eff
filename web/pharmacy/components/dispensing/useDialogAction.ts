// The OK button of the page's dialogs: one call at a time; on a 200 answer its success text, then the
// owner reloads and closes. A failed call says "操作失败" and leaves the dialog open.
import { ref } from 'vue'
import { answered, toast } from '@/shell/utils/feedback'
import type { ApiEnvelope } from '@/shell/types'

/** A step the pharmacist confirms in ConfirmModal. */
export interface ConfirmStep {
  /** the dialog's title, "审核", "调配" or "发药" */
  title: string
  /** "完成审核", … */
  heading: string
  /** "审核内容", … */
  label: string
  summary: string
  success: string
  send: () => Promise<ApiEnvelope<unknown>>
}

export function useDialogAction(done: () => void) {
  const sending = ref(false)
  async function run(call: () => Promise<ApiEnvelope<unknown>>, success: string) {
    if (sending.value) return
    sending.value = true
    try {
      if (!answered(await call())) return
      toast.success(success)
      done()
    } catch {
      toast.error('操作失败')
    } finally {
      sending.value = false
    }
  }
  return { sending, run }
}
