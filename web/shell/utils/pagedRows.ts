import { pageQuery, usePagedList, type PageQuery } from '@/shell/composables/usePagedList'
import type { ApiEnvelope, PageResult } from '@/shell/types'

export type { PageQuery }

/**
 * The shell's paged loader for lists whose call takes only the page: `fetch` places `page` among its
 * own filters. Lists still on this name move to `usePagedList` as they are next touched.
 */
export function usePagedRows<T>(fetch: (page: PageQuery) => Promise<ApiEnvelope<PageResult<T>> | undefined>) {
  return usePagedList<T, PageQuery>(fetch, pageQuery, '[PagedList]')
}
