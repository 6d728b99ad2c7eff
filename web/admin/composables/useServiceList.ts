import { reactive, ref } from 'vue'
import { deleteMedicalService, getMedicalServicePage } from '@/shell/api/catalogue'
import type { MedicalServiceItem } from '@/shell/types'
import { emptyFilters, listQuery, type CataloguePage } from '@/admin/utils/serviceCatalogue'
import { usePagination } from '@/shell/composables/usePagination'
import { answered, deleteAfterConfirm } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'

// The delete question of each page: the laboratory page asks as the examination page does.
const DELETE_QUESTIONS = {
  check: { message: '确认要删除此检查项目吗？删除后将无法恢复', title: '删除检查项目' },
  inspect: { message: '确认要删除此检查项目吗？删除后将无法恢复', title: '删除检查项目' },
  other: { message: '确认要删除此项目吗？删除后将无法恢复', title: '删除项目' },
} as const

/** A catalogue list page: its filters, rows and pager, the loads and the delete. */
export function useServiceList(page: CataloguePage) {
  const filters = reactive(emptyFilters(page))
  const rows = ref<MedicalServiceItem[]>([])
  const loading = ref(false)

  async function load() {
    loading.value = true
    try {
      const res = await getMedicalServicePage(listQuery(page, filters, pagination))
      if (!answered(res)) return
      rows.value = toList<MedicalServiceItem>(res.result)
      pagination.total = Number(res.result?.total ?? 0)
    } finally {
      loading.value = false
    }
  }
  const paging = usePagination(load)
  const { pagination } = paging

  function reset() {
    Object.assign(filters, emptyFilters(page))
    return paging.handleSearch()
  }
  const remove = (row: MedicalServiceItem) =>
    deleteAfterConfirm(DELETE_QUESTIONS[page], () => deleteMedicalService({ id: row.id ?? '' }), load)

  return { filters, rows, loading, pagination, load, search: paging.handleSearch, reset, remove, paging }
}
