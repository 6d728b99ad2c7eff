// The list logic of the two drug management pages: the keyword, the drugs with their batches, paging
// and which drugs are open. Every load closes all open rows.
import { reactive, ref } from 'vue'
import { getPharmacyDrugControl } from '@/pharmacy/api/pharmacy'
import { getWarehouseDrugControl } from '@/pharmacy/api/drugStorage'
import type { DrugControlRow, Id } from '@/pharmacy/types'
import { usePagination } from '@/shell/composables/usePagination'
import { answered } from '@/shell/utils/feedback'
import type { StoreKind } from '@/stock/composables/useRecordList'
import { logRequestError } from '@/stock/utils/logError'

export function useDrugControl(store: StoreKind) {
  const filters = reactive({ condition: '' })
  const rows = ref<DrugControlRow[]>([])
  const loading = ref(false)
  const expanded = ref<Id[]>([])
  let latest = 0

  async function load() {
    const mine = ++latest
    loading.value = true
    expanded.value = []
    try {
      const query = {
        condition: filters.condition.trim(),
        pageSize: pagination.pageSize,
        pageNum: pagination.currentPage,
      }
      const res = await (store === 'warehouse'
        ? getWarehouseDrugControl(query)
        : getPharmacyDrugControl(query))
      if (mine !== latest || !answered(res)) return
      rows.value = Array.isArray(res.result?.list) ? res.result.list : []
      pagination.total = Number(res.result?.total) || 0
    } catch (error) {
      logRequestError('drug control list', error)
    } finally {
      if (mine === latest) loading.value = false
    }
  }
  const { pagination, handleSizeChange, handleCurrentChange, handleSearch } = usePagination(load)

  async function reset() {
    filters.condition = ''
    pagination.currentPage = 1
    await load()
  }

  /** Opens a closed drug row, closes an open one. */
  function toggle(row: DrugControlRow) {
    const key = row.projectId
    if (key === undefined) return
    expanded.value = expanded.value.includes(key)
      ? expanded.value.filter((k) => k !== key)
      : [...expanded.value, key]
  }

  return {
    filters,
    rows,
    loading,
    expanded,
    pagination,
    load,
    search: handleSearch,
    reset,
    toggle,
    handleSizeChange,
    handleCurrentChange,
  }
}
