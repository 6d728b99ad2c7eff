import { beforeEach, describe, expect, it, vi } from 'vitest'

const ui = vi.hoisted(() => ({ error: vi.fn() }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))

import { pageQuery, usePagedList, type PageQuery } from './usePagedList'

// A list whose call takes only the page: the loader with the page as its whole query.
const pagedRows = <T>(fetch: Parameters<typeof usePagedList<T, PageQuery>>[0]) =>
  usePagedList<T, PageQuery>(fetch, pageQuery, '[PagedList]')

beforeEach(() => vi.clearAllMocks())

describe('usePagedList with the page as its query', () => {
  it('asks for the current page and keeps the last good rows when an answer is refused', async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce({ code: 200, message: '', result: { list: ['a', 'b'], total: 42 } })
      .mockResolvedValueOnce({ code: 500, message: '查询失败', result: null })
    const { rows, pagination, handleCurrentChange, handleSizeChange } = pagedRows<string>(fetch)

    await handleCurrentChange(3)
    expect(fetch).toHaveBeenLastCalledWith({ pageNum: 3, pageSize: 20 })
    expect(rows.value).toEqual(['a', 'b'])
    expect(pagination.total).toBe(42)

    await handleSizeChange(50)
    expect(fetch).toHaveBeenLastCalledWith({ pageNum: 3, pageSize: 50 })
    expect(ui.error).toHaveBeenCalledWith('查询失败')
    expect(rows.value).toEqual(['a', 'b'])
    expect(pagination.total).toBe(42)
  })

  it('a 200 answer without a result empties the list', async () => {
    const { rows, pagination, getList } = pagedRows<string>(async () => ({
      code: 200,
      message: '',
      result: undefined as never,
    }))
    rows.value = ['stale']
    pagination.total = 7
    await getList()
    expect(rows.value).toEqual([])
    expect(pagination.total).toBe(0)
  })
})
