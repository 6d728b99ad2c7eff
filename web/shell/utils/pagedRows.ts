import { ref, type Ref } from 'vue'
import { answered } from '@/shell/utils/feedback'
import { usePagination } from '@/shell/composables/usePagination'
import type { ApiEnvelope, PageResult } from '@/shell/types'

export interface PageQuery {
  pageNum: number
  pageSize: number
}

/**
 * A paged list page's rows: `fetch` asks for one page (it places `page` among its own filters), a
 * 200 answer replaces the rows and the total, any other answer shows its message and keeps them.
 */
export function usePagedRows<T>(fetch: (page: PageQuery) => Promise<ApiEnvelope<PageResult<T>> | undefined>) {
  const rows = ref([]) as Ref<T[]>
  const paging = usePagination(async () => {
    const { pagination } = paging
    const res = await fetch({ pageNum: pagination.currentPage, pageSize: pagination.pageSize })
    if (!answered(res)) return
    rows.value = res.result?.list ?? []
    pagination.total = res.result?.total ?? 0
  })
  return { rows, ...paging }
}
