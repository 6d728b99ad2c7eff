// The paged rows of a stock list: the query built at each load, the answer's rows and total, and a
// slow answer of an earlier load never overwriting the rows of a later one.
import { ref, type Ref } from 'vue'
import { usePagination, type PaginationState } from '@/shell/composables/usePagination'
import { answered } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import type { ApiEnvelope, PageResult } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'

export function usePagedList<T>(
  fetch: (query: Record<string, unknown>) => Promise<ApiEnvelope<PageResult<T>>>,
  query: (page: PaginationState) => Record<string, unknown>,
  tag: string,
) {
  const rows = ref([]) as Ref<T[]>
  const loading = ref(false)
  let latest = 0

  async function load() {
    const mine = ++latest
    loading.value = true
    try {
      const res = await fetch(query(pagination))
      if (mine !== latest || !answered(res)) return
      rows.value = toList<T>(res.result?.list)
      pagination.total = Number(res.result?.total) || 0
    } catch (error) {
      logRequestError(tag, error)
    } finally {
      if (mine === latest) loading.value = false
    }
  }
  const paging = usePagination(load)
  const { pagination } = paging

  return { rows, loading, load, ...paging }
}
