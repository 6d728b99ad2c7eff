import { ref, watch } from 'vue'
import type { FormInstance } from 'element-plus'
import { answered, toast } from '@/shell/utils/feedback'
import type { ApiEnvelope } from '@/shell/types'

export interface StoreEditorHooks {
  visible: () => boolean
  /** Fills the form at an opening; `current` turns false once the dialog closed or reopened since. */
  fill: (current: () => boolean) => unknown
  /** Empties the form. */
  reset: () => void
  closed: () => void
  saved: () => void
}

/**
 * The life of a store editor: each opening fills the form, every way of closing empties it and
 * reports once, and a save validates, sends, and on a 200 answer closes and reloads. A refusal
 * keeps the dialog open with its values.
 */
export function useStoreEditor(hooks: StoreEditorHooks) {
  const formRef = ref<FormInstance>()
  const saving = ref(false)
  let opening = 0
  let open = false

  watch(
    hooks.visible,
    async (shown) => {
      const mine = ++opening
      if (!shown) return
      open = true
      await hooks.fill(() => mine === opening)
      if (mine === opening) formRef.value?.clearValidate()
    },
    { immediate: true },
  )

  function close() {
    if (!open) return
    open = false
    ++opening
    hooks.reset()
    formRef.value?.clearValidate()
    saving.value = false
    hooks.closed()
  }

  async function save(editing: boolean, send: () => Promise<ApiEnvelope<unknown>>, failure: string) {
    if (!(await formRef.value?.validate().catch(() => false))) return
    saving.value = true
    try {
      if (!answered(await send(), failure)) return
      toast.success(editing ? '修改成功' : '新增成功')
      close()
      hooks.saved()
    } catch {
      toast.error(failure)
    } finally {
      saving.value = false
    }
  }

  return { formRef, saving, close, save }
}

export const hasId = (record: { id?: unknown }) =>
  record.id !== undefined && record.id !== null && record.id !== ''
