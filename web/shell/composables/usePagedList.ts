// The paged rows of a record list: the query built at each load, the answer's rows and total, the
// loading flag, and a slow answer of an earlier load never overwriting the rows of a later one.
import { ref, type Ref } from 'vue'
import { usePagination, type PaginationState } from '@/shell/composables/usePagination'
import { answered, toast } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import type { ApiEnvelope, PageResult } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'

/** The page a list asks for, as the server's list calls name it. */
export type PageQuery = { pageNum: number; pageSize: number }

/** The page of a pagination state, to place among a list's own filters. */
export const pageQuery = (page: PaginationState): PageQuery => ({
  pageNum: page.currentPage,
  pageSize: page.pageSize,
})

export interface PagedListOptions {
  /** What a refused answer without a message shows ("操作失败" unless given). */
  refused?: string
  /** Shown when the request itself fails; unset, the failure is only logged. */
  failed?: string
}

/**
 * A refused answer shows its message and keeps the rows and total; a failed request is logged under
 * `tag` and keeps them too. Only the latest load's answer lands, and the loading flag ends with it.
 */
export function usePagedList<T, Q = Record<string, unknown>>(
  fetch: (query: Q) => Promise<ApiEnvelope<PageResult<T>> | undefined>,
  query: (page: PaginationState) => NoInfer<Q>,
  tag: string,
  options: PagedListOptions = {},
) {
  const rows = ref([]) as Ref<T[]>
  const loading = ref(false)
  let latest = 0

  /** Resolves true when this load's answer landed (the rows and total are its). */
  async function load(): Promise<boolean> {
    const mine = ++latest
    loading.value = true
    try {
      const res = await fetch(query(pagination))
      if (mine !== latest || !answered(res, options.refused)) return false
      rows.value = toList<T>(res.result?.list)
      pagination.total = Number(res.result?.total) || 0
      return true
    } catch (error) {
      logRequestError(tag, error)
      if (mine === latest && options.failed) toast.error(options.failed)
      return false
    } finally {
      if (mine === latest) loading.value = false
    }
  }
  /** The answer of a load in flight will not land (the list it was for is gone); loading ends. */
  function drop() {
    latest++
    loading.value = false
  }
  const paging = usePagination(load)
  const { pagination } = paging

  return { rows, loading, load, drop, ...paging }
}
