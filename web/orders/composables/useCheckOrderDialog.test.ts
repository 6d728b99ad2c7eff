import { afterEach, describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'
import moment from 'moment'

const api = vi.hoisted(() => ({
  pageExecutionOrderList: vi.fn(),
  verifyNursingOrder: vi.fn(),
  processNursingOrder: vi.fn(),
}))
vi.mock('@/orders/api/clinical', () => api)

import {
  buildCheckQuery,
  checkFinanceOptions,
  checkGroupKey,
  checkResultMessage,
  emptyCheckFilter,
  truncationWarning,
  useCheckOrderDialog,
} from './useCheckOrderDialog'

afterEach(() => {
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

function held() {
  let answer!: (value: unknown) => void
  const promise = new Promise((resolve) => (answer = resolve))
  return { promise, answer }
}

const events = () => ({ reject: vi.fn(), processSuccess: vi.fn(), check: vi.fn(), confirm: vi.fn() })

describe('the group key of the check dialog', () => {
  it.each([
    ['12', '12'],
    [12, '12'],
    [' 3, 4 ', '3|4'],
    ['3、4 5,,', '3|4|5'],
    [['7', '8'], '7|8'],
    ['', ''],
    [null, ''],
    [' , 、 ', ''],
  ])('%j keys as %j', (groupNo, key) => {
    expect(checkGroupKey({ groupNo })).toBe(key)
  })
})

describe('the finance classes of a type', () => {
  const tree = [
    { name: '药品', children: [{ name: '西药费' }, { name: '中成药费' }] },
    { name: '物资', children: [{ name: '材料费' }, { name: '西药费' }] },
    { name: '服务', children: [{ name: '治疗费' }] },
    { name: '医嘱', children: [{ name: '护理级别' }] },
    { name: '商品', children: [{ name: '保健品' }] },
  ]
  it.each([
    ['', ['西药费', '中成药费', '材料费', '治疗费']],
    ['1', ['西药费', '中成药费']],
    ['2', ['材料费', '西药费']],
    ['4', []],
  ])('type %j offers %j', (type, names) => {
    expect(checkFinanceOptions(tree, type).map((o) => o.value)).toEqual(names)
  })
})

describe('the query of a tab', () => {
  const filter = { ...emptyCheckFilter(), orderType: '1', financeType: '西药费', orderName: '  氨 ' }

  it('sends the filters that are set and the tab status; "0" means all', () => {
    expect(buildCheckQuery(5, 'check', filter, '2024-03-02', false)).toEqual({
      admissionId: 5,
      status: 1,
      pageNum: 1,
      pageSize: 1000,
      orderType: 1,
      financeType: '西药费',
      orderName: '氨',
    })
    const q = buildCheckQuery(5, 'process', { ...filter, orderMode: '2', orderSubType: '3' }, 'd', false)
    expect(q).toMatchObject({ status: 4, orderMode: 2, orderSubType: 3, executeDate: 'd' })
  })

  it.each([
    ['check', false, undefined],
    ['check', true, '2024-03-02'],
    ['process', false, '2024-03-02'],
    ['processed', false, '2024-03-02'],
  ] as const)('tab %s with the day box %s sends executeDate %j', (tab, ticked, date) => {
    expect(buildCheckQuery(5, tab, emptyCheckFilter(), '2024-03-02', ticked).executeDate).toBe(date)
  })
})

describe('texts and times', () => {
  it('warns only when the server holds more rows than shown', () => {
    expect(truncationWarning(1200, 1000)).toBe('共 1200 条医嘱，仅展示前 1000 条，请缩小筛选范围')
    expect(truncationWarning(1000, 1000)).toBeNull()
    expect(truncationWarning(undefined, 3)).toBeNull()
  })

  it('tells a full success from a partial one', () => {
    expect(checkResultMessage(3, 0)).toEqual({ type: 'success', text: '核对通过成功，共 3 条' })
    expect(checkResultMessage(2, 1)).toEqual({ type: 'warning', text: '核对通过完成，成功 2 条，失败 1 条' })
  })
})

describe('loading the dialog', () => {
  it('drops an answer for an older query and shows the latest', async () => {
    const dialog = useCheckOrderDialog(() => 9, events())
    const slow = held()
    api.pageExecutionOrderList
      .mockReturnValueOnce(slow.promise)
      .mockResolvedValueOnce({ code: 200, result: { list: [{ id: 2, orderName: '新' }], total: 1 } })
    const first = dialog.load()
    dialog.filter.value.orderName = '新'
    await dialog.load()
    slow.answer({ code: 200, result: [{ id: 1, orderName: '旧' }] })
    await first
    expect(dialog.rows.value.map((r) => r.orderName)).toEqual(['新'])
    expect(dialog.loading.value).toBe(false)
    expect(api.pageExecutionOrderList.mock.calls[1][0]).toMatchObject({ orderName: '新' })
  })

  it('drops an answer for a patient no longer shown', async () => {
    let admission = 9
    const dialog = useCheckOrderDialog(() => admission, events())
    const slow = held()
    api.pageExecutionOrderList.mockReturnValueOnce(slow.promise)
    const pending = dialog.load()
    admission = 10
    slow.answer({ code: 200, result: [{ id: 1 }] })
    await pending
    expect(dialog.rows.value).toEqual([])
  })

  it('shows 1,000 of 1,200 rows with the warning; refuses an admission that is not positive', async () => {
    const warn = vi.spyOn(ElMessage, 'warning')
    const list = Array.from({ length: 1000 }, (_, i) => ({ id: i + 1 }))
    api.pageExecutionOrderList.mockResolvedValueOnce({ code: 200, result: { list, total: 1200 } })
    const dialog = useCheckOrderDialog(() => 9, events())
    await dialog.load()
    expect(dialog.rows.value).toHaveLength(1000)
    expect(warn).toHaveBeenCalledWith('共 1200 条医嘱，仅展示前 1000 条，请缩小筛选范围')
    const none = useCheckOrderDialog(() => 0, events())
    await none.load()
    expect(warn).toHaveBeenCalledWith('患者ID无效，请先选择患者')
    expect(api.pageExecutionOrderList).toHaveBeenCalledTimes(1)
  })

  it('reports a refused answer and an exception with their texts', async () => {
    const error = vi.spyOn(ElMessage, 'error')
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const dialog = useCheckOrderDialog(() => 9, events())
    api.pageExecutionOrderList.mockResolvedValueOnce({ code: 500, message: '' })
    await dialog.load()
    expect(error).toHaveBeenLastCalledWith('医嘱列表获取失败')
    api.pageExecutionOrderList.mockRejectedValueOnce(new Error('网络断开'))
    await dialog.load()
    expect(error).toHaveBeenLastCalledWith('网络断开')
    expect(log).toHaveBeenCalledWith('[CheckOrderDialog] 获取医嘱列表失败:', { message: '网络断开' })
  })

  it('a tab change unticks the day box and moves the day to today; the check tab then sends no day', async () => {
    api.pageExecutionOrderList.mockResolvedValue({ code: 200, result: [] })
    const dialog = useCheckOrderDialog(() => 9, events())
    await dialog.switchTab('process')
    dialog.day.value = '2020-01-01'
    dialog.dayTicked.value = true
    await dialog.switchTab('check')
    expect(dialog.dayTicked.value).toBe(false)
    expect(api.pageExecutionOrderList.mock.lastCall?.[0].executeDate).toBeUndefined()
    await dialog.switchTab('processed')
    expect(api.pageExecutionOrderList.mock.lastCall?.[0]).toMatchObject({
      status: 5,
      executeDate: moment().format('YYYY-MM-DD'),
    })
  })
})

describe('checking, rejecting and processing', () => {
  const row = (id: number) => ({ id, executeId: id * 10 }) as never

  it('verifies the ids one after the other and counts the failures', async () => {
    api.pageExecutionOrderList.mockResolvedValue({ code: 200, result: [] })
    api.verifyNursingOrder
      .mockResolvedValueOnce({ code: 200 })
      .mockResolvedValueOnce({ code: 409, message: '状态已变' })
      .mockResolvedValueOnce({ code: 200 })
    const warn = vi.spyOn(ElMessage, 'warning')
    const ev = events()
    const dialog = useCheckOrderDialog(() => 9, ev)
    dialog.startCheck()
    expect(warn).toHaveBeenCalledWith('请先选择要核对的医嘱')
    expect(dialog.action.value.visible).toBe(false)
    dialog.selection.value = [row(1), row(2), row(3)]
    dialog.startCheck()
    expect(dialog.action.value).toMatchObject({ visible: true, type: 'check' })
    await dialog.onActionConfirm({ orderIds: [1, 2, 3], submitTime: 't', doctorId: '4' })
    expect(api.verifyNursingOrder.mock.calls.map((c) => c[0])).toEqual([
      { id: 1, passed: true },
      { id: 2, passed: true },
      { id: 3, passed: true },
    ])
    expect(warn).toHaveBeenCalledWith('核对通过完成，成功 2 条，失败 1 条')
    expect(dialog.selection.value).toEqual([])
    expect(dialog.action.value.visible).toBe(false)
    expect(ev.confirm).toHaveBeenCalledTimes(1)
    expect(api.pageExecutionOrderList).toHaveBeenCalledTimes(1)
  })

  it('rejects one order with its reason and tells the panel', async () => {
    api.pageExecutionOrderList.mockResolvedValue({ code: 200, result: [] })
    api.verifyNursingOrder
      .mockResolvedValueOnce({ code: 500, message: '' })
      .mockResolvedValueOnce({ code: 200 })
    const error = vi.spyOn(ElMessage, 'error')
    const ev = events()
    const dialog = useCheckOrderDialog(() => 9, ev)
    dialog.openReject(row(7))
    await dialog.confirmReject('剂量有误')
    expect(error).toHaveBeenCalledWith('驳回失败')
    expect(dialog.rejectVisible.value).toBe(true)
    await dialog.confirmReject('剂量有误')
    expect(api.verifyNursingOrder).toHaveBeenLastCalledWith({ id: 7, passed: false, remark: '剂量有误' })
    expect(ev.reject).toHaveBeenCalledWith({ orderId: 7, reason: '剂量有误' })
    expect(dialog.rejectVisible.value).toBe(false)
  })

  it('processes the executions as the chosen nurse, by number', async () => {
    api.pageExecutionOrderList.mockResolvedValue({ code: 200, result: [] })
    api.processNursingOrder.mockResolvedValueOnce({ code: 200 })
    const ev = events()
    const dialog = useCheckOrderDialog(() => 9, ev)
    dialog.tab.value = 'process'
    dialog.selection.value = [row(1), row(2)]
    dialog.startProcess()
    expect(dialog.action.value.type).toBe('process')
    await dialog.onActionConfirm({ orderIds: [10, 20], submitTime: '2024-03-08 10:00:00', doctorId: '31' })
    expect(api.processNursingOrder).toHaveBeenCalledWith({
      executeIds: [10, 20],
      processTime: '2024-03-08 10:00:00',
      processUserId: 31,
    })
    expect(ev.processSuccess).toHaveBeenCalledTimes(1)
    const warn = vi.spyOn(ElMessage, 'warning')
    await dialog.onActionConfirm({ orderIds: [], submitTime: '' })
    expect(warn).toHaveBeenCalledWith('暂无可处理的医嘱')
    await dialog.onActionConfirm({ orderIds: [10], submitTime: '', doctorId: '' })
    expect(api.processNursingOrder).toHaveBeenCalledTimes(1)
  })
})
