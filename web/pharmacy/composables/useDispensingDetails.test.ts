import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({
  getDispenseDetailPage: vi.fn(),
  getRetailUploadPage: vi.fn(),
  uploadRetailOrders: vi.fn(),
  auditDispenseReturn: vi.fn(),
  warning: vi.fn(),
}))
vi.mock('@/pharmacy/api/dispense', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: vi.fn(), warning: api.warning, success: vi.fn(), info: vi.fn() },
}))

import { canAudit, useDispensingDetails } from './useDispensingDetails'

const page = (list: unknown[], total = list.length) => ({ code: 200, result: { list, total } })

describe('the details list', () => {
  beforeEach(() => vi.clearAllMocks())

  it('shows the detail rows followed by the retail rows, totals summed', async () => {
    api.getDispenseDetailPage.mockResolvedValue(page([{ id: 1 }], 21))
    api.getRetailUploadPage.mockResolvedValue(page([{ id: 'R1', traceCodes: 'x' }], 4))
    const d = useDispensingDetails()
    await d.load()
    expect(d.rows.value.map((r) => r.id)).toEqual([1, 'R1'])
    expect(d.pagination.total).toBe(25)
    expect(api.getRetailUploadPage.mock.calls[0][0]).toEqual(api.getDispenseDetailPage.mock.calls[0][0])
  })
  it.each([
    ['detail', '发药明细加载失败：库忙'],
    ['retail', '零售订单加载失败：库忙'],
  ])('keeps the other part’s rows when the %s part fails, naming it', async (failed, message) => {
    const bad = { code: 500, message: '库忙' }
    api.getDispenseDetailPage.mockResolvedValue(failed === 'detail' ? bad : page([{ id: 1 }]))
    api.getRetailUploadPage.mockResolvedValue(failed === 'retail' ? bad : page([{ id: 'R1' }]))
    const d = useDispensingDetails()
    await d.load()
    expect(d.rows.value.map((r) => r.id)).toEqual([failed === 'detail' ? 'R1' : 1])
    expect(api.warning).toHaveBeenCalledWith(message)
  })
  it('sends the scanned codes with the audit', async () => {
    api.auditDispenseReturn.mockResolvedValue({ code: 200 })
    api.getDispenseDetailPage.mockResolvedValue(page([]))
    api.getRetailUploadPage.mockResolvedValue(page([]))
    await useDispensingDetails().audit({ id: 5 }, ['c1', 'c2'])
    expect(api.auditDispenseReturn).toHaveBeenCalledWith({ id: 5, traceCodes: ['c1', 'c2'] })
  })
  it.each([
    [{ id: 1, dispenseStatus: 1 }, false],
    [{ id: 1, dispenseStatus: 0, auditStatus: 1 }, false],
    [{ id: 1, dispenseStatus: 0, auditStatus: 0 }, true],
    [{ id: 1, dispenseStatus: 2 }, true],
  ])('row %j may be audited: %s', (row, may) => {
    expect(canAudit(row)).toBe(may)
  })
})
