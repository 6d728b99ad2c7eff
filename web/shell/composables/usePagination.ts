import { reactive } from 'vue'

export interface PaginationState {
  currentPage: number
  pageSize: number
  total: number
  pageSizeOptions: number[]
}

/**
 * Paging of a list page. The loader reads `pagination` for pageNum (currentPage) and pageSize and
 * sets `total` from the answer. A new page size keeps the page; a search starts at page 1.
 */
export function usePagination(loader: () => unknown) {
  const pagination = reactive<PaginationState>({
    currentPage: 1,
    pageSize: 20,
    total: 0,
    pageSizeOptions: [10, 20, 50, 100],
  })
  const handleSizeChange = (size: number) => {
    pagination.pageSize = size
    return loader()
  }
  const handleCurrentChange = (page: number) => {
    pagination.currentPage = page
    return loader()
  }
  const handleSearch = () => {
    pagination.currentPage = 1
    return loader()
  }
  return { pagination, handleSizeChange, handleCurrentChange, handleSearch, getList: loader }
}
