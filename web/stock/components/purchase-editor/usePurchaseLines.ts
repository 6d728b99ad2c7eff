// The drug side of both purchase editors: the lines, the drug search box with its scan rules and the
// warning list of the chosen store. The pharmacy editor and its warehouse twin differ in how a row
// becomes a line, in the warning call, and in what a code with several hits does.
import { ref } from 'vue'
import { toList, toText } from '@/shell/utils/format'
import { answered, toast } from '@/shell/utils/feedback'
import type { ApiEnvelope, Id } from '@/shell/types'
import { searchGoods } from '@/pharmacy/api/pharmacy'
import { addDrug, type EditorLine, type OfferedRow } from '@/stock/utils/purchaseEditorLines'
import { logRequestError } from '@/shell/utils/logError'

export interface PurchaseLinesOptions {
  kind: 'pharmacy' | 'warehouse'
  store: () => Id | null | undefined
  /** the warning list of the store for a keyword */
  warnings: (store: Id, condition: string) => Promise<ApiEnvelope<unknown> | undefined>
}

const listOf = (result: unknown): OfferedRow[] => toList<OfferedRow>(result)

export function usePurchaseLines(options: PurchaseLinesOptions) {
  const lines = ref<EditorLine[]>([])
  const searchRows = ref<OfferedRow[]>([])
  const searching = ref(false)
  const warningRows = ref<OfferedRow[]>([])
  const pharmacy = options.kind === 'pharmacy'
  // Answers to an older keyword must not replace the rows of a newer one.
  let searchTicket = 0
  let warningTicket = 0

  /** Adds a drug as a line; a line added anew leaves the warning list. */
  function add(row: OfferedRow, scanned: boolean, record: boolean): boolean {
    const outcome = addDrug(lines.value, row, { scanned, kind: options.kind, record })
    if (outcome.kind === 'exists') {
      toast.error(outcome.message)
      return false
    }
    if (outcome.kind === 'added') {
      const id = toText(outcome.line.projectId)
      warningRows.value = warningRows.value.filter((w) => toText(w.projectId ?? w.id) !== id || id === '')
    }
    return true
  }

  async function goods(condition: string): Promise<OfferedRow[] | null> {
    const store = options.store()
    if (store === null || store === undefined || store === '') return null
    try {
      const res = await searchGoods({ pharmacyId: store, condition })
      return answered(res) ? listOf(res.result) : null
    } catch (error) {
      logRequestError('[purchase] search error:', error)
      searching.value = false
      return null
    }
  }

  async function search(keyword: string) {
    const ticket = ++searchTicket
    searching.value = true
    const rows = await goods(keyword)
    if (ticket !== searchTicket) return
    searching.value = false
    if (rows) searchRows.value = rows
  }

  /**
   * A code typed or scanned into the search box: one hit is added as scanned; several fill the panel
   * (the twin picks the first batch unless the code was confirmed with Enter); none is reported.
   * Answers true when the box should be cleared.
   */
  async function submitCode(keyword: string, source: string, openPanel: () => void): Promise<boolean> {
    const ticket = ++searchTicket
    searching.value = true
    const rows = await goods(keyword)
    if (ticket !== searchTicket) return false
    searching.value = false
    if (!rows) return false
    const [first] = rows
    if (!first) {
      toast.warning('未找到该药品')
      return false
    }
    if (rows.length === 1 || (!pharmacy && source !== 'enter')) {
      add(first, true, true)
      if (rows.length > 1)
        toast.info(`存在 ${rows.length} 个批次，已自动选择批次「${toText(first.batchNo) || '-'}」，请核对`)
      return true
    }
    searchRows.value = rows
    openPanel()
    return false
  }

  async function loadWarnings(condition = '') {
    const store = options.store()
    if (store === null || store === undefined || store === '') {
      warningRows.value = []
      return
    }
    const ticket = ++warningTicket
    try {
      const res = await options.warnings(store, condition)
      if (ticket !== warningTicket) return
      if (!answered(res)) {
        warningRows.value = []
        return
      }
      warningRows.value = listOf(res.result)
    } catch (error) {
      logRequestError('[purchase] warning list error:', error)
    }
  }

  function reset() {
    searchTicket++
    warningTicket++
    lines.value = []
    searchRows.value = []
    warningRows.value = []
    searching.value = false
  }

  return { lines, searchRows, searching, warningRows, add, search, submitCode, loadWarnings, reset }
}

export type PurchaseLines = ReturnType<typeof usePurchaseLines>
