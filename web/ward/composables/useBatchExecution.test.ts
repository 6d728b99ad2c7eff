import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ processNursingOrder: vi.fn() }))
const feedback = vi.hoisted(() => ({
  answered: vi.fn((res: { code?: number } | undefined) => res?.code === 200),
  toast: { warning: vi.fn(), success: vi.fn(), error: vi.fn(), info: vi.fn() },
}))
vi.mock('@/orders/api/clinical', () => api)
vi.mock('@/shell/utils/feedback', () => feedback)

import { nextTick } from 'vue'
import { useBatchExecution, type OrderListHandle } from './useBatchExecution'
import type { BatchOrderRow } from '@/orders/utils/batchOrders'

const patient = (id: number) => ({ id, patientName: `P${id}`, inpatientNo: `Z${id}` })
const row = (id: number, executeId?: number) => ({ id, executeId }) as unknown as BatchOrderRow

function list(rows: BatchOrderRow[] = []) {
  return {
    search: vi.fn<() => unknown>(),
    getSelectedRows: () => rows,
    selectAll: vi.fn<() => void>(),
    clearSelection: vi.fn<() => void>(),
  } satisfies OrderListHandle
}

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.setItem('USER_INFO', JSON.stringify({ userId: 42 }))
})

describe('the filter', () => {
  it('selecting a patient resets it to the tree tab, keeping that tab; the search of drawn lists follows', async () => {
    const page = useBatchExecution()
    const a = patient(1)
    const l = list()
    page.onTreeSelect(a)
    page.bindList(a, l)
    page.onTreeTabChange(6)
    Object.assign(page.filter, { orderMode: 1, orderType: 3, approach: '口服', status: 7, orderName: '注射' })
    page.onTreeSelect(a)
    expect(page.filter).toEqual({
      orderMode: 0,
      orderType: '',
      approach: '',
      status: '',
      executeStatus: 6,
      orderName: '',
    })
    await nextTick()
    expect(l.search).toHaveBeenCalled()
  })

  it('tab 6 keeps the status and shows its choice; 5 clears it', () => {
    const page = useBatchExecution()
    page.onTreeTabChange(6)
    page.filter.status = 7
    expect(page.showStatus.value).toBe(true)
    page.onTreeTabChange(5)
    expect(page.filter.status).toBe('')
    expect(page.showStatus.value).toBe(false)
  })

  it('moving between 执行 and 处理 starts at the tab first code and clears status and name', () => {
    const page = useBatchExecution()
    page.onTreeTabChange(6)
    Object.assign(page.filter, { status: 7, orderName: '注射', orderMode: 2 })
    page.changeTab('process')
    expect(page.filter).toMatchObject({ executeStatus: 4, status: '', orderName: '', orderMode: 2 })
    expect(page.treeTabs.value.map((t) => t.value)).toEqual([4, 5, 6])
    // 护理 and 体温 leave the work tab and its tree alone.
    page.changeTab('nursing')
    expect(page.workTab.value).toBe('process')
    page.changeTab('execute')
    expect(page.filter.executeStatus).toBe(5)
  })

  it('重置 returns to the starting filter of the current tree tab and searches every list', () => {
    const page = useBatchExecution()
    const a = patient(1)
    const l = list()
    page.onTreeSelect(a)
    page.bindList(a, l)
    page.onTreeTabChange(8)
    page.filter.orderName = '注射'
    l.search.mockClear()
    page.resetQuery()
    expect(page.filter).toMatchObject({ executeStatus: 8, orderName: '' })
    expect(l.search).toHaveBeenCalledTimes(1)
  })
})

describe('the patients shown', () => {
  it('are the ticked ones, else the current one; counts of hidden patients are dropped', () => {
    const page = useBatchExecution()
    const [a, b] = [patient(1), patient(2)]
    expect(page.shown.value).toEqual([])
    page.onTreeSelect(a)
    expect(page.shown.value).toEqual([a])
    page.onBatchChange([a, b])
    page.setCount(a, 2)
    page.setCount(b, 3)
    expect(page.selectedCount.value).toBe(5)
    page.onBatchChange([b])
    expect(page.selectedCount.value).toBe(3)
  })
})

describe('处理', () => {
  it('sends the executions selected in the lists of the patients shown, as the logged-in nurse', async () => {
    api.processNursingOrder.mockResolvedValue({ code: 200, message: '' })
    const page = useBatchExecution()
    const [a, b, c] = [patient(1), patient(2), patient(3)]
    const [la, lb, lc] = [
      list([row(11, 101), row(12)]),
      list([row(21, 201), row(21, 202)]),
      list([row(31, 301)]),
    ]
    page.onBatchChange([a, b])
    page.bindList(a, la)
    page.bindList(b, lb)
    // A list still registered for a patient no longer shown is not read.
    page.bindList(c, lc)
    await page.process()
    const body = api.processNursingOrder.mock.calls[0][0]
    expect(body.executeIds).toEqual([101, 201, 202])
    expect(body.processUserId).toBe(42)
    expect(body.processTime).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/)
    expect(feedback.toast.success).toHaveBeenCalledWith('成功处理3条医嘱')
    expect(la.search).toHaveBeenCalled()
    expect(lc.search).not.toHaveBeenCalled()
  })

  it('without a selected execution it warns and sends nothing; a refusal searches nothing', async () => {
    const page = useBatchExecution()
    const a = patient(1)
    const la = list([row(11)])
    page.onTreeSelect(a)
    page.bindList(a, la)
    await page.process()
    expect(feedback.toast.warning).toHaveBeenCalledWith('请先选中要处理的医嘱')
    expect(api.processNursingOrder).not.toHaveBeenCalled()

    api.processNursingOrder.mockResolvedValue({ code: 500, message: '处理时间不能早于医嘱开始时间' })
    const refused = list([row(11, 111)])
    page.bindList(a, refused)
    await page.process()
    expect(api.processNursingOrder.mock.calls[0][0].executeIds).toEqual([111])
    expect(feedback.toast.success).not.toHaveBeenCalled()
    expect(refused.search).not.toHaveBeenCalled()
  })

  it('全选 selects every list, 全不选 clears every list while any row is selected', () => {
    const page = useBatchExecution()
    const [a, b] = [patient(1), patient(2)]
    const [la, lb] = [list(), list()]
    page.onBatchChange([a, b])
    page.bindList(a, la)
    page.bindList(b, lb)
    page.toggleAll()
    expect(la.selectAll).toHaveBeenCalled()
    expect(lb.selectAll).toHaveBeenCalled()
    page.setCount(b, 1)
    page.toggleAll()
    expect(la.clearSelection).toHaveBeenCalled()
    expect(lb.clearSelection).toHaveBeenCalled()
  })
})
