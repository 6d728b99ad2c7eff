import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ getDispenseDetailPage: vi.fn(), error: vi.fn() }))
vi.mock('@/pharmacy/api/dispense', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error, warning: vi.fn(), success: vi.fn(), info: vi.fn() },
}))

import { useSalesDetail } from './useSalesDetail'

describe('the sales detail', () => {
  beforeEach(() => vi.clearAllMocks())

  it('sums the listed sales', async () => {
    api.getDispenseDetailPage.mockResolvedValue({
      code: 200,
      result: {
        list: [
          { quantity: 2, unit: '盒', amount: 25.6 },
          { quantity: 1, unit: '盒', amount: 12.8 },
        ],
        total: 2,
      },
    })
    const d = useSalesDetail()
    await d.open({ code: 'YP1001' })
    expect(d.totalsLine.value).toBe('合计：销售 2 次 · 数量 3盒 · 总金额 ¥38.40')
    expect(d.truncated.value).toBe(false)
  })
  it('shows the server’s totals past 500 sales', async () => {
    const list = Array.from({ length: 500 }, () => ({ quantity: 1, unit: '盒', amount: 1 }))
    api.getDispenseDetailPage.mockResolvedValue({
      code: 200,
      result: { list, total: 620, summary: { salesCount: 620, quantity: '620盒', amount: 620 } },
    })
    const d = useSalesDetail()
    await d.open({ code: 'YP1001' })
    expect(d.truncated.value).toBe(true)
    expect(d.totalsLine.value).toBe('合计：销售 620 次 · 数量 620盒 · 总金额 ¥620.00')
  })
  it('shows the server’s message and no rows when it fails', async () => {
    api.getDispenseDetailPage.mockResolvedValue({ code: 500, message: '服务异常' })
    const d = useSalesDetail()
    await d.open({ code: 'XM001' })
    expect(d.rows.value).toEqual([])
    expect(d.totalsLine.value).toBe('合计：销售 0 次 · 数量 0 · 总金额 ¥0.00')
    expect(api.error).toHaveBeenCalledWith('服务异常')
  })
})
