// The body both opening-stock editors share: the header form and its save, the opening (a stored
// document is read into the form and its lines, a new one draws a number), the close that empties
// everything, 保存 and 提交审核 with the list's reload, the search box, the line whose codes are open
// and the price inputs' filter. Each editor gives its lines, its own state to empty and its checks.
import { computed, ref, type Ref } from 'vue'
import { useOpening } from '@/shell/composables/useOpening'
import type { OpeningDocument, OpeningLine } from '@/stock/types'
import { useOpeningForm } from './useOpeningForm'
import type { StoreOption } from './useOpeningList'

/** A price typed in: digits with at most four decimals. */
export const decimals = (t: string) => {
  const m = /^\d*(\.\d{0,4})?/.exec(t.replace(/[^\d.]/g, ''))
  return m ? m[0] : ''
}

export interface OpeningEditorOptions {
  visible: () => boolean
  /** the document opened, none for a new one */
  data: () => OpeningDocument | null
  stores: () => StoreOption[]
  storeKind: 1 | 2
  lines: Ref<OpeningLine[]>
  /** the editor's own lines and dialogs emptied on close, before the form resets */
  cleared: () => void
  /** the first line problem before a save, or null */
  check: () => string | null
  /** the close's last step and the list's reload after a save */
  emitClose: () => void
  emitSaved: () => void
}

export function useOpeningEditor(o: OpeningEditorOptions) {
  const f = useOpeningForm({ stores: o.stores, storeKind: o.storeKind })
  const searchRef = ref<{ clear: () => void }>()
  const traceIndex = ref<number | null>(null)
  const storeChosen = computed(() => f.form.pharmacyWarehouseId !== null && f.form.pharmacyWarehouseId !== '')

  const finish = useOpening(
    o.visible,
    () => {
      const id = o.data()?.id
      if (id !== undefined && id !== null)
        void f.load(id).then((loaded) => loaded && (o.lines.value = loaded))
      else void f.fetchNumber()
    },
    () => {
      o.cleared()
      f.reset()
      traceIndex.value = null
      searchRef.value?.clear()
      o.emitClose()
    },
  )

  async function send(submit: boolean) {
    if (!(await f.send(submit, o.lines.value, o.check))) return
    o.emitSaved()
    finish()
  }

  return { ...f, searchRef, traceIndex, storeChosen, finish, send }
}
