import { beforeEach, describe, expect, it, vi } from 'vitest'

const searchPharmacyInventory = vi.fn()
const checkInventory = vi.fn()
const toast = { warning: vi.fn(), info: vi.fn(), success: vi.fn(), error: vi.fn() }
vi.mock('@/pharmacy/api/pharmacy', () => ({ searchPharmacyInventory }))
vi.mock('@/outpatient/api/outpatient', () => ({ checkInventory }))
vi.mock('@/shell/utils/feedback', async (original) => ({ ...(await original<object>()), toast }))

const { checkStock, specifyBatchSetting, usePrescriptionSearch } = await import('./usePrescriptionSearch')

const answer = (result: unknown) => Promise.resolve({ code: 200, result })

describe('usePrescriptionSearch', () => {
  beforeEach(() => {
    vi.clearAllMocks()
    sessionStorage.clear()
  })

  it('asks by trace code or condition, and reports none, one or several on a submit', async () => {
    const s = usePrescriptionSearch({ pharmacyId: () => 5, specifyBatch: specifyBatchSetting })
    const take = vi.fn()
    const cases: [unknown[], string | null, number][] = [
      [[], '未找到匹配药品', 0],
      [[{ id: 1 }, { id: 2 }], '匹配到多条,请选择', 0],
      [[{ id: 1 }], null, 1],
    ]
    for (const [rows, note, taken] of cases) {
      take.mockClear()
      searchPharmacyInventory.mockReturnValueOnce(answer(rows))
      await s.onSubmit('81001000000000000001', take)
      expect(take).toHaveBeenCalledTimes(taken)
      if (note) expect([...toast.warning.mock.calls, ...toast.info.mock.calls].flat()).toContain(note)
    }
    expect(searchPharmacyInventory).toHaveBeenLastCalledWith({
      pharmacyId: 5,
      isNoStocks: true,
      traceCode: '81001000000000000001',
      isSpecifyBatch: true,
    })
    // A batch already on a line is raised instead of added.
    searchPharmacyInventory.mockReturnValueOnce(answer([{ id: 1 }]))
    await s.onSubmit('6920003100009', take, () => true)
    expect(take).toHaveBeenCalledTimes(1)
    expect(searchPharmacyInventory.mock.lastCall?.[0]).toMatchObject({ condition: '6920003100009' })
  })

  it('reads prescriptionSpecifyBatch from the outpatient setting, true without one', () => {
    expect(specifyBatchSetting()).toBe(true)
    sessionStorage.setItem('OUTPATIENT_SETTING', JSON.stringify({ prescriptionSpecifyBatch: 0 }))
    expect(specifyBatchSetting()).toBe(false)
  })

  it('warns on a short batch with its message or the fallback, and asks nothing without a count', async () => {
    const line = { inventoryId: 9, projectId: 3, countUnit: '盒', count: 60 }
    checkInventory.mockReturnValueOnce(answer({ isEnough: false, message: '剩余可用 52盒' }))
    await checkStock(line)
    checkInventory.mockReturnValueOnce(answer({ isEnough: false }))
    await checkStock(line)
    checkInventory.mockReturnValueOnce(answer({ isEnough: true }))
    await checkStock(line)
    expect(toast.warning.mock.calls.flat()).toEqual(['剩余可用 52盒', '当前批次库存不足, 请选择其他批次'])
    await checkStock({ ...line, count: 0 })
    expect(checkInventory).toHaveBeenCalledTimes(3)
  })
})
