import { beforeEach, describe, expect, it, vi } from 'vitest'

const calls = vi.hoisted(() => ({
  pharmacies: vi.fn(),
  setting: vi.fn(),
  classes: vi.fn(),
  page: vi.fn(),
  message: { error: vi.fn(), success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessage: calls.message }))
vi.mock('@/pharmacy/api/pharmacy', () => ({ getPharmacyPage: calls.pharmacies }))
vi.mock('@/shell/api/lookup', () => ({ getUserSetting: calls.setting }))
vi.mock('@/shell/api/catalogue', () => ({ getProjectClassList: calls.classes }))
vi.mock('@/stock/api/currentStock', () => ({ getPharmacyInventoryPage: calls.page }))

import { useCurrentStock } from './useCurrentStock'

const ok = <T>(result: T) => Promise.resolve({ code: 200, message: '', result })
const pharmacies = [
  { id: 5, pharmacyName: '中药房', category: '2' },
  { id: 6, pharmacyName: '门诊西药房', category: '1' },
]
const lastQuery = () => calls.page.mock.calls.at(-1)?.[0] as Record<string, unknown>

beforeEach(() => {
  vi.clearAllMocks()
  calls.pharmacies.mockImplementation(() => ok({ list: pharmacies, total: 2 }))
  calls.classes.mockImplementation(() => ok([]))
  calls.page.mockImplementation(() => ok({ list: [{ id: 1 }], total: 1, totalPrice: 591.36 }))
})

describe('pharmacy current stock', () => {
  it('starts on the default pharmacy with 启用, and its reset keeps the pharmacy alone', async () => {
    calls.setting.mockImplementation(() => ok({ defaultWesternPharmacyId: '' }))
    const list = useCurrentStock('pharmacy')
    await list.start()
    expect(lastQuery()).toEqual({ pharmacyId: 6, status: '1', pageNum: 1, pageSize: 20 })
    expect(list.cost.value).toBe('591.36')

    list.filters.condition = 'YP1001'
    list.filters.projectType = 'WESTERN_MEDICINE'
    list.pagination.currentPage = 3
    await list.reset()
    expect(lastQuery()).toEqual({ pharmacyId: 6, pageNum: 1, pageSize: 20 })
  })

  it('takes the user setting first, and goes without a pharmacy when the lookups fail', async () => {
    calls.setting.mockImplementation(() => ok({ defaultWesternPharmacyId: 5 }))
    const list = useCurrentStock('pharmacy')
    await list.start()
    expect(lastQuery().pharmacyId).toBe(5)

    calls.pharmacies.mockImplementation(() => Promise.reject(new Error('Network Error')))
    calls.setting.mockImplementation(() => Promise.reject(new Error('Network Error')))
    const bare = useCurrentStock('pharmacy')
    await bare.start()
    expect(lastQuery()).toEqual({ status: '1', pageNum: 1, pageSize: 20 })
  })

  it('leaves the table as it was on a refusal', async () => {
    calls.setting.mockImplementation(() => ok({}))
    const list = useCurrentStock('pharmacy')
    await list.start()
    calls.page.mockImplementation(() => Promise.resolve({ code: 400, message: '状态参数错误', result: null }))
    await list.search()
    expect(calls.message.error).toHaveBeenCalledWith('状态参数错误')
    expect(list.rows.value).toEqual([{ id: 1 }])
  })
})
