import { beforeEach, describe, expect, it, vi } from 'vitest'

const msg = vi.hoisted(() => ({ info: vi.fn(), error: vi.fn(), warning: vi.fn(), success: vi.fn() }))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessage: msg }))

import { collectRetailOrders, useRetailPull } from './useRetailPull'

const orders = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ id: String(from + i) }))

describe('collecting the orders', () => {
  it('stops after a first page of 100 with a total of 100', async () => {
    const fetchPage = vi.fn().mockResolvedValue({ list: orders(100), total: 100 })
    expect(await collectRetailOrders(fetchPage, '2026-03-01', '2026-03-02')).toHaveLength(100)
    expect(fetchPage).toHaveBeenCalledTimes(1)
    expect(fetchPage).toHaveBeenCalledWith({
      pageNum: 1,
      pageSize: 100,
      startTime: '2026-03-01 00:00:00',
      endTime: '2026-03-02 23:59:59',
    })
  })
  it('stops at a page that repeats the one before', async () => {
    const fetchPage = vi.fn().mockResolvedValue({ list: orders(100), total: 1000 })
    expect(await collectRetailOrders(fetchPage, 'a', 'b')).toHaveLength(100)
    expect(fetchPage).toHaveBeenCalledTimes(2)
  })
  it('asks no more pages than the total holds', async () => {
    let page = 0
    const fetchPage = vi.fn(async () => ({ list: orders(100, page++ * 100), total: 150 }))
    expect(await collectRetailOrders(fetchPage, 'a', 'b')).toHaveLength(200)
    expect(fetchPage).toHaveBeenCalledTimes(2)
  })
})

describe('获取', () => {
  beforeEach(() => vi.clearAllMocks())
  const range = () => ['2026-03-01', '2026-03-03']
  const pages = (total: number) => {
    let page = 0
    return vi.fn(async () => {
      const from = page++ * 100
      return { list: orders(Math.max(0, Math.min(100, total - from)), from), total }
    })
  }

  it('saves 230 orders as 100, 100 and 30 with the progress before each', async () => {
    const save = vi.fn().mockResolvedValue({ code: 200 })
    const reload = vi.fn()
    const pull = useRetailPull(range, reload, { fetchPage: pages(230), save, confirm: async () => true })
    await pull.pull()
    expect(save.mock.calls.map(([list]) => list.length)).toEqual([100, 100, 30])
    expect(msg.info.mock.calls.map(([m]) => m)).toEqual([
      '正在上传第 1/3 批',
      '正在上传第 2/3 批',
      '正在上传第 3/3 批',
    ])
    expect(msg.success).toHaveBeenCalledWith('成功导入 230 条数据')
    expect(reload).toHaveBeenCalled()
    expect(pull.cover.value).toBe('')
  })
  it('stops at a failed batch and keeps the earlier ones', async () => {
    const save = vi
      .fn()
      .mockResolvedValueOnce({ code: 200 })
      .mockResolvedValueOnce({ code: 400, message: '坏' })
    await useRetailPull(range, vi.fn(), { fetchPage: pages(230), save, confirm: async () => true }).pull()
    expect(save).toHaveBeenCalledTimes(2)
    expect(msg.error).toHaveBeenCalledWith('第2批上传失败：坏')
  })
  it('sends nothing when the confirmation is cancelled', async () => {
    const save = vi.fn()
    await useRetailPull(range, vi.fn(), { fetchPage: pages(5), save, confirm: async () => false }).pull()
    expect(save).not.toHaveBeenCalled()
    expect(msg.info).toHaveBeenCalledWith('已取消提交')
  })
  it('refuses a range of more than 5 days before asking the service', async () => {
    const fetchPage = vi.fn()
    await useRetailPull(() => ['2026-03-01', '2026-03-07'], vi.fn(), { fetchPage }).pull()
    expect(fetchPage).not.toHaveBeenCalled()
    expect(msg.warning).toHaveBeenCalledWith('日期查询范围不能超过5天，请重新选择！')
  })
  it('says the service is not reachable when the pull fails', async () => {
    const fetchPage = vi.fn().mockRejectedValue(new TypeError('Failed to fetch'))
    const pull = useRetailPull(range, vi.fn(), { fetchPage })
    await pull.pull()
    expect(msg.error).toHaveBeenCalledWith('获取/提交数据失败，请检查本地助手是否启动，或者浏览器安全限制')
    expect(pull.cover.value).toBe('')
  })
})
