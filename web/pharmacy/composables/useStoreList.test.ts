import { beforeEach, describe, expect, it, vi } from 'vitest'

const ui = vi.hoisted(() => ({
  confirm: vi.fn(),
  message: { error: vi.fn(), success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: ui.message,
  ElMessageBox: { confirm: ui.confirm },
}))

import { useStoreList } from './useStoreList'

const question = { message: '确认要删除此药房吗？删除后将无法恢复', title: '删除药房' }
const titles = { add: '新增药房', edit: '修改药房' }
const page = { code: 200, message: 'ok', result: { list: [{ id: 1 }], total: 1 } }

beforeEach(() => vi.clearAllMocks())

describe('store list delete', () => {
  it.each([
    [
      'a refusal shows the server message',
      () => Promise.resolve({ code: 500, message: '该药房尚有库存，不能删除', result: null }),
      '该药房尚有库存，不能删除',
    ],
    [
      'a refusal without message',
      () => Promise.resolve({ code: 500, message: '', result: null }),
      '删除失败',
    ],
    ['a transport failure is not a cancel', () => Promise.reject(new Error('Network Error')), '删除失败'],
  ])('%s', async (_, remove, shown) => {
    ui.confirm.mockResolvedValue('confirm')
    const fetch = vi.fn().mockResolvedValue(page)
    const list = useStoreList({ fetch, remove, question, titles })
    await list.removeRow(1)
    expect(ui.message.error).toHaveBeenCalledWith(shown)
    expect(ui.message.info).not.toHaveBeenCalled()
    expect(fetch).not.toHaveBeenCalled()
  })

  it('a cancel says 取消删除 and sends nothing; a success reloads', async () => {
    const remove = vi.fn().mockResolvedValue({ code: 200, message: 'ok', result: null })
    const fetch = vi.fn().mockResolvedValue(page)
    const list = useStoreList({ fetch, remove, question, titles })
    ui.confirm.mockRejectedValueOnce('cancel')
    await list.removeRow(1)
    expect(ui.message.info).toHaveBeenCalledWith('取消删除')
    expect(remove).not.toHaveBeenCalled()
    ui.confirm.mockResolvedValueOnce('confirm')
    await list.removeRow(1)
    expect(ui.message.success).toHaveBeenCalledWith('删除成功')
    expect(list.rows.value).toEqual([{ id: 1 }])
  })

  it('a failed list shows the message, or 查询失败, and keeps the rows', async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(page)
      .mockResolvedValueOnce({ code: 500, message: '', result: null })
      .mockRejectedValueOnce(new Error('timeout'))
    const list = useStoreList({ fetch, remove: vi.fn(), question, titles })
    await list.getList()
    await list.getList()
    await list.getList()
    expect(ui.message.error.mock.calls).toEqual([['查询失败'], ['查询失败']])
    expect(list.rows.value).toEqual([{ id: 1 }])
    expect(list.pagination.total).toBe(1)
  })
})
