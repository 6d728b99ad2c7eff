// The desk's search bar: drugs and consumables from the pharmacy's stock (mode "1", a trace code
// searched as such) or the institution's services (mode "2"). Only the latest search fills the table.
import { ref, shallowRef } from 'vue'
import { searchPharmacyInventory } from '@/pharmacy/api/pharmacy'
import { getMedicalServicePage } from '@/shell/api/catalogue'
import { isTraceCode } from '@/shell/composables/drugSearchRules'
import { answered, toast } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { SearchMode } from '@/front-desk/constants/charge'
import type { SearchRow } from '@/front-desk/utils/deskLines'

export function useDeskSearch() {
  const mode = ref<SearchMode>(SearchMode.GOODS)
  const rows = shallowRef<SearchRow[]>([])
  const loading = ref(false)
  let asked = 0

  /** The rows for `keyword`; a trace code's rows carry the code they were found by. */
  async function load(keyword: string): Promise<SearchRow[]> {
    const mine = ++asked
    loading.value = true
    try {
      let list: SearchRow[]
      if (mode.value === SearchMode.GOODS) {
        const code = isTraceCode(keyword)
        const res = await searchPharmacyInventory(
          code ? { isNoStocks: true, traceCode: keyword } : { isNoStocks: true, condition: keyword },
        )
        if (!answered(res, '搜索失败')) return []
        list = toList<SearchRow>(res.result).map((r) => (code ? { ...r, traceCode: keyword } : r))
      } else {
        const res = await getMedicalServicePage({ condition: keyword })
        if (!answered(res, '搜索失败')) return []
        list = toList<SearchRow>(res.result).map((r) => ({
          ...r,
          unit: r.priceUnit || r.unit,
          price: Number(r.price),
          retailPrice: Number(r.retailPrice ?? r.price),
        }))
      }
      if (mine === asked) rows.value = list
      return list
    } catch {
      toast.error('搜索失败')
      return []
    } finally {
      if (mine === asked) loading.value = false
    }
  }

  function setMode(next: SearchMode) {
    mode.value = next
    rows.value = []
  }

  return { mode, rows, loading, load, setMode }
}
