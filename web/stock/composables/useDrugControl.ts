// The list logic of the two drug management pages: the keyword, the drugs with their batches, paging
// and which drugs are open. Every load closes all open rows.
import { reactive, ref } from 'vue'
import { getPharmacyDrugControl } from '@/pharmacy/api/pharmacy'
import { getWarehouseDrugControl } from '@/pharmacy/api/drugStorage'
import type { DrugControlRow } from '@/pharmacy/types'
import type { Id } from '@/shell/types'
import type { StoreKind } from '@/stock/composables/useRecordList'
import { usePagedList } from '@/shell/composables/usePagedList'

export function useDrugControl(store: StoreKind) {
  const filters = reactive({ condition: '' })
  const expanded = ref<Id[]>([])
  const { rows, loading, load, pagination, handleSizeChange, handleCurrentChange, handleSearch } =
    usePagedList<DrugControlRow>(
      (query) => {
        expanded.value = []
        return store === 'warehouse' ? getWarehouseDrugControl(query) : getPharmacyDrugControl(query)
      },
      (page) => ({ condition: filters.condition.trim(), pageSize: page.pageSize, pageNum: page.currentPage }),
      'drug control list',
    )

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
