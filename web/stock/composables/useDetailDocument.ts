// The document of a detail dialog that opens on one row: loaded each time the dialog opens, its
// lines read from the answer, and both dropped once it closes. A failed call is logged under `tag`;
// an answer that is not 200 shows its message and leaves the dialog empty.
import { ref, type Ref } from 'vue'
import { useOpening } from '@/shell/composables/useOpening'
import { answered } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import type { ApiEnvelope, Id } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'

export interface DetailDocumentOptions<D> {
  visible: () => boolean
  id: () => Id | undefined | null
  fetch: (id: Id) => Promise<ApiEnvelope<D>>
  /** where the answer keeps its lines */
  lines: (doc: D) => unknown
  tag: string
  /** the load's further calls once the document is in (a purchase order's payments) */
  more?: (id: Id) => Promise<void>
  /** after the document and lines are dropped: the dialog's own state, then its close */
  closed: () => void
}

export function useDetailDocument<D extends object, L>(options: DetailDocumentOptions<D>) {
  const doc = ref({}) as Ref<D>
  const lines = ref([]) as Ref<L[]>
  const loading = ref(false)

  async function load(id: Id) {
    loading.value = true
    try {
      const res = await options.fetch(id)
      if (!answered(res)) return
      doc.value = res.result ?? ({} as D)
      lines.value = toList<L>(options.lines(doc.value))
      await options.more?.(id)
    } catch (error) {
      logRequestError(options.tag, error)
    } finally {
      loading.value = false
    }
  }

  const finish = useOpening(
    options.visible,
    () => {
      const id = options.id()
      if (id !== undefined && id !== null) void load(id)
    },
    () => {
      doc.value = {} as D
      lines.value = []
      options.closed()
    },
  )
  return { doc, lines, loading, finish }
}
