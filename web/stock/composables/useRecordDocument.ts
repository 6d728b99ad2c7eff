// One stock document loaded for a detail dialog or a print preview. A new opening starts empty, so
// the lines of the document shown before can never stand for this one; a reload of the same
// document (the name search) keeps what is shown when it fails. Only the answer of the latest load
// is applied: a slow answer for the document opened before is dropped.
import { ref, shallowRef, watch } from 'vue'
import { toast, succeeded } from '@/shell/utils/feedback'
import type { ApiEnvelope, Id } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'

/** Shown when the server could not be reached or answered without a message. */
export const LOAD_FAILED = '获取单据详情失败'

export function useRecordDocument<T>(
  fetch: (params: { id: Id; condition?: string }) => Promise<ApiEnvelope<T>>,
) {
  const doc = shallowRef<T | null>(null)
  const loading = ref(false)
  /** The message of the latest failed load; empty once a load succeeds. */
  const error = ref('')
  let latest = 0
  let current: Id | null = null

  async function load(condition: string): Promise<boolean> {
    if (current === null) return false
    const mine = ++latest
    loading.value = true
    try {
      const res = await fetch({ id: current, condition })
      if (mine !== latest) return false
      if (!succeeded(res)) {
        error.value = res?.message || LOAD_FAILED
        toast.error(error.value)
        return false
      }
      doc.value = (res.result ?? null) as T | null
      error.value = ''
      return true
    } catch (e) {
      if (mine !== latest) return false
      logRequestError('[StockRecordDocument]', e)
      error.value = LOAD_FAILED
      toast.error(LOAD_FAILED)
      return false
    } finally {
      if (mine === latest) loading.value = false
    }
  }

  /** Opens the document `id`: empties what was shown, then loads it whole. */
  function open(id: Id | undefined | null): Promise<boolean> {
    doc.value = null
    error.value = ''
    current = id ?? null
    if (current === null) {
      // A later answer of the document opened before must not fill this one.
      latest++
      loading.value = false
      error.value = LOAD_FAILED
      return Promise.resolve(false)
    }
    return load('')
  }

  /** Drops the document when its dialog closes; an answer still on its way is ignored. */
  function close() {
    latest++
    current = null
    doc.value = null
    loading.value = false
    error.value = ''
  }

  return { doc, loading, error, open, reload: load, close }
}

/**
 * The document of a dialog that shows one row's document: opened whenever the dialog opens (or
 * its row changes while open), dropped when it closes.
 */
export function useDialogDocument<T>(
  fetch: (params: { id: Id; condition?: string }) => Promise<ApiEnvelope<T>>,
  props: { visible?: boolean; data?: { id?: Id } | null },
) {
  const document = useRecordDocument<T>(fetch)
  watch(
    () => [props.visible, props.data?.id] as const,
    ([visible, id]) => {
      if (visible) void document.open(id)
      else document.close()
    },
    { immediate: true },
  )
  return document
}
