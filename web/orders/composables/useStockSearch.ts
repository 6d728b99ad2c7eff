// The searches of the order search bar: services in the service catalogue, everything else in the
// chosen pharmacy's stock (a trace code by its code). Only the latest search fills the table.
import { ref } from 'vue'
import { searchMedicalService, searchPharmacyInventory } from '@/pharmacy/api/pharmacy'
import { isTraceCode } from '@/shell/composables/drugSearchRules'
import { succeeded, toast } from '@/shell/utils/feedback'
import { OrderTypeCode } from '@/orders/utils/orderCodes'
import type { ApiEnvelope } from '@/shell/types'

export type SearchRow = Record<string, unknown>

const listOf = (result: unknown): SearchRow[] => {
  if (Array.isArray(result)) return result as SearchRow[]
  const list = (result as { list?: unknown } | null | undefined)?.list
  return Array.isArray(list) ? (list as SearchRow[]) : []
}

export function useStockSearch(current: () => { type: string; pharmacyId: unknown }) {
  const rows = ref<SearchRow[]>([])
  const loading = ref(false)
  let asked = 0

  /** The rows of a search (also when a later search replaced them in the table). */
  async function search(keyword: string): Promise<SearchRow[]> {
    const { type, pharmacyId } = current()
    const text = keyword.trim()
    const isService = type === OrderTypeCode.SERVICE
    const hasPharmacy = pharmacyId !== undefined && pharmacyId !== null && pharmacyId !== ''
    const mine = ++asked
    if (!isService && !hasPharmacy && !text) {
      rows.value = []
      return []
    }
    loading.value = true
    try {
      let res: ApiEnvelope<unknown>
      if (isService) res = await searchMedicalService({ condition: text })
      else if (isTraceCode(text)) res = await searchPharmacyInventory({ traceCode: text, pharmacyId })
      else res = await searchPharmacyInventory({ condition: text, pharmacyId })
      let list: SearchRow[] = []
      if (succeeded(res)) list = listOf(res.result)
      else if (mine === asked) toast.error(res?.message || '查询失败，请重试')
      if (mine === asked) rows.value = list
      return list
    } catch {
      if (mine === asked) {
        rows.value = []
        toast.error('查询失败，请重试')
      }
      return []
    } finally {
      if (mine === asked) loading.value = false
    }
  }

  function clear() {
    asked++
    rows.value = []
    loading.value = false
  }

  return { rows, loading, search, clear }
}
