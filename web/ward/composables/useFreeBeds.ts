// The free beds the bed dialogs choose from: the query (the ward, empty for every ward of the
// list, and a bed number), a page of beds or the whole list, and the one chosen. Only the latest
// search's answer lands; a refusal shows its message and keeps the beds listed.
import { reactive, ref } from 'vue'
import { getNursingBeds } from '@/orders/api/clinical'
import { succeeded } from '@/shell/utils/feedback'
import { pageQuery, usePagedList } from '@/shell/composables/usePagedList'
import { freeBedOf, type FreeBed } from '@/ward/utils/nursingStation'

export interface FreeBedsSetup {
  /** a page of this many beds; unset, the server's whole list at once */
  pageSize?: number
  /** what a listed bed carries (the dialog's department), or null to leave it out (the own bed) */
  shape?: (bed: FreeBed) => FreeBed | null
  /** each search drops the choice (the change dialog), or it stays across pages (the assignment) */
  dropChoice?: boolean
}

export function useFreeBeds(setup: FreeBedsSetup = {}) {
  const query = reactive({ wardId: '', bedNo: '' })
  const chosen = ref<FreeBed | null>(null)
  const shape = setup.shape ?? ((bed: FreeBed) => bed)

  const list = usePagedList<FreeBed>(
    async (q) => {
      const res = await getNursingBeds(q)
      if (!succeeded(res)) return res as never
      const beds = (res.result?.list ?? []).map((row) => shape(freeBedOf(row)))
      return {
        ...res,
        result: { ...res.result, list: beds.filter((b): b is FreeBed => b !== null) },
      } as never
    },
    (page) => ({
      ...(setup.pageSize ? pageQuery(page) : {}),
      ...(query.wardId ? { wardId: Number(query.wardId) } : {}),
      ...(query.bedNo ? { bedNo: query.bedNo } : {}),
    }),
    '获取床位失败',
    { refused: '获取床位失败', failed: '获取床位失败' },
  )
  if (setup.pageSize) list.pagination.pageSize = setup.pageSize

  /** From page 1. */
  function search() {
    if (setup.dropChoice) chosen.value = null
    return list.handleSearch()
  }
  /** Clears the query (the ward too where `ward` is true) and searches again. */
  function reset(ward: boolean) {
    if (ward) query.wardId = ''
    query.bedNo = ''
    return search()
  }
  // Table rows arrive untyped: they are the beds listed above.
  const isChosen = (row: unknown) => chosen.value !== null && chosen.value.bedId === (row as FreeBed).bedId
  const toggle = (row: unknown) => (chosen.value = isChosen(row) ? null : (row as FreeBed))

  return {
    query,
    rows: list.rows,
    loading: list.loading,
    pagination: list.pagination,
    paged: Boolean(setup.pageSize),
    handleCurrentChange: list.handleCurrentChange,
    chosen,
    search,
    reset,
    isChosen,
    toggle,
  }
}

export type FreeBeds = ReturnType<typeof useFreeBeds>
