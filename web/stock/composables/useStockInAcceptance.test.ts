import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({
  getPurchaseOrder: vi.fn(),
  getPurchaseTraceStatus: vi.fn(),
  pullPurchaseTraceCodes: vi.fn(),
  reportPurchaseTraceCodes: vi.fn(),
  saveStockIn: vi.fn(),
  getPharmacyPage: vi.fn(),
}))
const ui = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), warning: vi.fn(), info: vi.fn() }))
vi.mock('@/stock/api/purchase', () => api)
vi.mock('@/stock/api/acceptance', () => api)
vi.mock('@/pharmacy/api/pharmacy', () => api)
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessage: ui }))

import { useStockInAcceptance } from './useStockInAcceptance'

const ok = (result: unknown) => Promise.resolve({ code: 200, message: '', result })
const line = {
  id: 11,
  projectId: 501,
  purchaseUnit: '盒',
  unit: '盒',
  minUnit: '粒',
  minConversion: 24,
  num: 5,
  purchasePrice: '8.96',
  totalPrice: 44.8,
  billCode: 'SO1',
  split: 0,
}

function setup() {
  const done = { booked: vi.fn(), close: vi.fn() }
  return { acceptance: useStockInAcceptance(done), done }
}

async function readyToBook() {
  const s = setup()
  await s.acceptance.open(7)
  const [row] = s.acceptance.lines.value
  Object.assign(row, {
    stockInNum: '4',
    retailPrice: '12',
    batchNo: 'B1',
    startTime: '2025-01-01',
    endTime: '2027-01-01',
  })
  s.acceptance.recompute(row)
  return s
}

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.clear()
  api.getPurchaseOrder.mockImplementation(() =>
    ok({ id: 7, pharmacyWarehouseId: 3, productList: [{ ...line }] }),
  )
  api.getPharmacyPage.mockImplementation(() => ok({ list: [{ id: 3, category: '1' }], total: 1 }))
  api.getPurchaseTraceStatus.mockImplementation(() => ok({ allScanned: true, totalCount: 5 }))
  api.saveStockIn.mockImplementation(() => ok(null))
})

describe('booking an acceptance', () => {
  it('reports first, then books the lines with their drug, unit and recomputed amount', async () => {
    api.reportPurchaseTraceCodes.mockImplementation(() => ok({ success: true }))
    const { acceptance, done } = await readyToBook()
    expect(acceptance.lines.value[0].totalPrice).toBe(35.84)
    await acceptance.book()
    expect(api.reportPurchaseTraceCodes).toHaveBeenCalledWith({ purchaseOrderId: 7 })
    expect(api.saveStockIn).toHaveBeenCalledWith({
      id: 7,
      pharmacyWarehouseType: 1,
      type: 1001,
      productList: [
        expect.objectContaining({ projectId: 501, stockInUnit: '盒', stockInNum: '4', totalPrice: 35.84 }),
      ],
    })
    expect(ui.success).toHaveBeenCalledWith('保存成功')
    expect(done.booked).toHaveBeenCalled()
    expect(ui.warning).not.toHaveBeenCalled()
  })

  it.each([
    ['the request fails', () => Promise.reject(new Error('Network Error')), '追溯码上报失败，不影响入库'],
    ['the platform refuses', () => ok({ success: false, errorMsg: '平台维护中' }), '平台维护中'],
    [
      'the server refuses',
      () => Promise.resolve({ code: 500, message: '上报异常', result: null }),
      '上报异常',
    ],
  ])('when %s the warning shows and the stock-in still goes', async (_, answer, warning) => {
    api.reportPurchaseTraceCodes.mockImplementation(answer)
    const { acceptance } = await readyToBook()
    await acceptance.book()
    expect(ui.warning).toHaveBeenCalledWith(warning)
    expect(api.saveStockIn).toHaveBeenCalledTimes(1)
  })

  it('cannot be booked while the codes’ state is still unknown; unreadable, the server decides', async () => {
    let answer: (v: unknown) => void = () => undefined
    api.getPurchaseTraceStatus.mockImplementation(() => new Promise((r) => (answer = r)))
    const { acceptance } = setup()
    const opened = acceptance.open(7)
    await vi.waitFor(() => expect(acceptance.lines.value).toHaveLength(1))
    expect(acceptance.allScanned.value).toBe(false)
    answer({ code: 200, message: '', result: { allScanned: true, totalCount: 5 } })
    await opened
    expect(acceptance.allScanned.value).toBe(true)

    api.getPurchaseTraceStatus.mockImplementation(() => Promise.reject(new Error('Network Error')))
    await acceptance.open(7)
    expect(acceptance.allScanned.value).toBe(true)
  })

  it('nothing is sent while a field is missing or codes are unscanned', async () => {
    api.getPurchaseTraceStatus.mockImplementation(() => ok({ allScanned: false, totalCount: 5 }))
    const { acceptance } = setup()
    await acceptance.open(7)
    await acceptance.book()
    expect(ui.warning).toHaveBeenLastCalledWith('第1行，入库数量不能为空')
    Object.assign(acceptance.lines.value[0], {
      stockInNum: '5',
      retailPrice: '12',
      batchNo: 'B',
      startTime: '2025-01-01',
      endTime: '2027-01-01',
    })
    await acceptance.book()
    expect(ui.warning).toHaveBeenLastCalledWith('请先点「追溯码」拉取并扫码，仍有未拉取或未扫码的追溯码')
    expect(api.reportPurchaseTraceCodes).not.toHaveBeenCalled()
    expect(api.saveStockIn).not.toHaveBeenCalled()
  })
})

describe('pulling the bill before scanning', () => {
  async function opened() {
    api.getPurchaseTraceStatus.mockImplementation(() => ok({ allScanned: true, totalCount: 0 }))
    const s = setup()
    await s.acceptance.open(7)
    return s.acceptance
  }

  it('a supplier not linked to the platform is scanned by hand; other refusals stop', async () => {
    const acceptance = await opened()
    api.pullPurchaseTraceCodes.mockImplementationOnce(() =>
      ok({ success: false, errorMsg: '供应商未关联码上放心' }),
    )
    await expect(acceptance.prepareScan()).resolves.toBe(true)
    api.pullPurchaseTraceCodes.mockImplementationOnce(() => ok({ success: false, errorMsg: '' }))
    await expect(acceptance.prepareScan()).resolves.toBe(false)
    expect(ui.error).toHaveBeenLastCalledWith('追溯码拉取失败')
    api.pullPurchaseTraceCodes.mockImplementationOnce(() => Promise.reject(new Error('timeout')))
    await expect(acceptance.prepareScan()).resolves.toBe(false)
    expect(ui.error).toHaveBeenLastCalledWith('追溯码拉取失败，请稍后重试')
  })

  it('a pull reloads the lines keeping what was typed and asks the status again', async () => {
    const acceptance = await opened()
    Object.assign(acceptance.lines.value[0], { stockInNum: '3', remark: '外包装完好' })
    api.pullPurchaseTraceCodes.mockImplementationOnce(() => ok({ success: true, savedCodeCount: 5 }))
    api.getPurchaseTraceStatus.mockImplementation(() => ok({ allScanned: false, totalCount: 5 }))
    await expect(acceptance.prepareScan()).resolves.toBe(true)
    expect(acceptance.lines.value[0]).toMatchObject({ stockInNum: '3', remark: '外包装完好' })
    expect(acceptance.allScanned.value).toBe(false)
    expect(ui.success).toHaveBeenCalledWith('已拉取 5 个追溯码')
    // The server now holds codes: the next scan opens without pulling again.
    await acceptance.prepareScan()
    expect(api.pullPurchaseTraceCodes).toHaveBeenCalledTimes(1)
  })
})
