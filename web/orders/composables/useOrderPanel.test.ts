import { describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'

const api = vi.hoisted(() => ({ pageDoctorOrderList: vi.fn(), pageNursingOrderList: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)

import { orderListQuery, startingFilter, statusOptionsFor, useOrderList } from './useOrderPanel'

function held() {
  let answer!: (value: unknown) => void
  const promise = new Promise((resolve) => (answer = resolve))
  return { promise, answer }
}
const answer = (...names: string[]) => ({
  code: 200,
  result: { list: names.map((orderName, i) => ({ id: i + 1, orderName })) },
})
const names = (rows: { orderName?: string }[]) => rows.map((r) => r.orderName)

describe('the order list', () => {
  it('asks with the first class and the forced finance class when the filter names none', () => {
    expect(orderListQuery(5, startingFilter(), { firstSubType: '1', forcedFinanceType: '0302' })).toEqual({
      admissionId: 5,
      pageNum: 1,
      pageSize: 1000,
      orderMode: 1,
      orderSubType: 1,
      financeType: '0302',
    })
    const chosen = { ...startingFilter('2'), orderType: '3', status: '4', orderName: '换药' }
    expect(orderListQuery(5, chosen)).toMatchObject({
      orderSubType: 2,
      orderType: '3',
      status: 4,
      orderName: '换药',
    })
  })

  it('drops a late answer for the previous stay, and one for a filter no longer shown', async () => {
    let stay = 1
    const list = useOrderList({ isNurse: () => false, admissionId: () => stay, defaults: () => ({}) })
    const first = held()
    api.pageDoctorOrderList.mockReturnValueOnce(first.promise).mockResolvedValueOnce(answer('乙的医嘱'))
    const late = list.load()
    stay = 2
    await list.load()
    first.answer(answer('甲的医嘱'))
    await late
    expect(names(list.rows.value)).toEqual(['乙的医嘱'])
    expect(list.loading.value).toBe(false)

    // The name box changed while its answer was out: the reload that follows brings the rows.
    const typed = held()
    api.pageDoctorOrderList.mockReturnValueOnce(typed.promise)
    const pending = list.load()
    list.filter.orderName = '青霉素'
    typed.answer(answer('旧查询'))
    await pending
    expect(names(list.rows.value)).toEqual(['乙的医嘱'])
  })

  it('a nurse asks the nursing family; no stay loads nothing', async () => {
    const warn = vi.spyOn(ElMessage, 'warning')
    let stay: unknown = 3
    const list = useOrderList({ isNurse: () => true, admissionId: () => stay, defaults: () => ({}) })
    api.pageNursingOrderList.mockResolvedValueOnce(answer('换药'))
    await list.load()
    expect(names(list.rows.value)).toEqual(['换药'])
    stay = ''
    await list.load()
    expect(warn).toHaveBeenCalledWith('患者ID无效，请先选择患者')
    expect(list.rows.value).toEqual([])
    expect(api.pageNursingOrderList).toHaveBeenCalledTimes(1)
  })

  it('a refused answer keeps the rows and says why', async () => {
    const error = vi.spyOn(ElMessage, 'error')
    const list = useOrderList({ isNurse: () => false, admissionId: () => 4, defaults: () => ({}) })
    api.pageDoctorOrderList
      .mockResolvedValueOnce(answer('甲'))
      .mockResolvedValueOnce({ code: 500, message: '' })
    await list.load()
    await list.load('查询失败')
    expect(names(list.rows.value)).toEqual(['甲'])
    expect(error).toHaveBeenCalledWith('查询失败')
    api.pageDoctorOrderList.mockRejectedValueOnce(new Error('offline'))
    await list.load()
    expect(error).toHaveBeenCalledWith('获取医嘱列表失败，请重试')
  })
})

describe('the status choice', () => {
  it('offers doctors every status but 已完成, nurses and panels of no role all eight', () => {
    // a doctor's panel; a nurse's or one of no role (the lab and checkup pages)
    expect(statusOptionsFor(true).map((o) => o.label)).not.toContain('已完成')
    expect(statusOptionsFor(true)).toHaveLength(7)
    expect(statusOptionsFor(false)).toHaveLength(8)
  })
})
