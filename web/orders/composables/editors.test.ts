import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { useMedicineEditor, STOCK_CHECK_DELAY_MS } from './useMedicineEditor'
import { useStockSearch } from './useStockSearch'
import {
  financeTypeOptionsOf,
  projectTypeOptionsOf,
  rootsOfType,
  useProjectClassifyFilter,
} from '@/orders/utils/useProjectClassifyFilter'

const api = vi.hoisted(() => ({
  checkInventory: vi.fn(),
  createDoctorOrder: vi.fn(),
  createNursingOrder: vi.fn(),
  searchPharmacyInventory: vi.fn(),
  searchMedicalService: vi.fn(),
  alert: vi.fn(),
  warning: vi.fn(),
  success: vi.fn(),
}))
vi.mock('@/outpatient/api/outpatient', () => ({ checkInventory: api.checkInventory }))
vi.mock('@/orders/api/clinical', () => ({
  createDoctorOrder: api.createDoctorOrder,
  createNursingOrder: api.createNursingOrder,
}))
vi.mock('@/pharmacy/api/pharmacy', () => ({
  searchPharmacyInventory: api.searchPharmacyInventory,
  searchMedicalService: api.searchMedicalService,
}))
vi.mock('element-plus', async (importOriginal) => ({
  ...(await importOriginal<typeof import('element-plus')>()),
  ElMessageBox: { alert: api.alert },
}))
vi.mock('@/shell/utils/feedback', async (importOriginal) => {
  const real = await importOriginal<typeof import('@/shell/utils/feedback')>()
  return { ...real, toast: { ...real.toast, warning: api.warning, success: api.success } }
})

beforeEach(() => {
  vi.clearAllMocks()
  api.alert.mockResolvedValue(undefined)
  api.createDoctorOrder.mockResolvedValue({ code: 200 })
})
afterEach(() => vi.useRealTimers())

const drug = (id: number, name: string, extra: Record<string, unknown> = {}) => ({
  id,
  projectId: id * 10,
  projectName: name,
  unit: '盒',
  retailPrice: 10,
  ...extra,
})

function editor(pharmacyType = '1') {
  const saved = vi.fn()
  const e = useMedicineEditor({
    pcList: () => [],
    pharmacyType: () => pharmacyType,
    orderMode: () => 1,
    buildCreatePayloadFromRows: (rows) => rows.map((r) => ({ ...r }) as never),
    isNurse: () => false,
    saved,
    modified: vi.fn(),
  })
  return { e, saved }
}

describe('the drug editor', () => {
  it('adds a drug scanned twice once in the western pharmacy, twice in the Chinese-medicine one', () => {
    const western = editor('1').e
    expect(western.addMedicine(drug(1, '甲'), true)).toBe(true)
    expect(western.addMedicine(drug(1, '甲'), true)).toBe(false)
    expect(api.warning).toHaveBeenCalledWith('药品「甲」已添加，请勿重复扫码')
    expect(western.rows.value).toHaveLength(1)
    const chinese = editor('2').e
    chinese.addMedicine(drug(1, '甲'), true)
    chinese.addMedicine(drug(1, '甲'), true)
    expect(chinese.rows.value).toHaveLength(2)
  })

  it('asks the stock once, for the last change within the delay, whichever row it was', async () => {
    vi.useFakeTimers()
    api.checkInventory.mockResolvedValue({ code: 200, result: { isEnough: false } })
    const { e } = editor()
    e.addMedicine(drug(1, '甲'))
    e.addMedicine(drug(2, '乙'))
    const [a, b] = e.rows.value
    e.edit.count(a, '3')
    e.edit.count(b, '4')
    e.edit.count(b, '5')
    await vi.advanceTimersByTimeAsync(STOCK_CHECK_DELAY_MS)
    expect(api.checkInventory).toHaveBeenCalledTimes(1)
    expect(api.checkInventory).toHaveBeenCalledWith({
      inventoryId: '2',
      projectId: 20,
      count: '5',
      countUnit: '盒',
    })
    expect(api.warning).toHaveBeenCalledWith('当前药品库存不足, 请选择其他药品')
    // A self-supplied drug is never asked about.
    e.edit.field(a, 'entrust', '自备药品')
    e.edit.count(a, '0')
    await vi.advanceTimersByTimeAsync(STOCK_CHECK_DELAY_MS)
    expect(api.checkInventory).toHaveBeenCalledTimes(1)
  })

  it('saves a self-supplied drug with count 0 without a stock question', async () => {
    const { e, saved } = editor()
    e.addMedicine(drug(1, '自带'))
    e.edit.field(e.rows.value[0], 'entrust', '自备药品')
    e.edit.count(e.rows.value[0], '0')
    e.cancelStockCheck()
    await e.saveAll()
    expect(api.checkInventory).not.toHaveBeenCalled()
    expect(api.createDoctorOrder).toHaveBeenCalledTimes(1)
    const [body] = api.createDoctorOrder.mock.calls[0] as [Record<string, unknown>[]]
    expect(body[0]).toMatchObject({ orderName: '自带', entrust: '自备药品', count: '0' })
    expect([saved.mock.calls.length, e.rows.value.length]).toEqual([1, 0])
    expect(api.success).toHaveBeenCalledWith('保存成功')
  })

  it('stops a save at the first stock problem in row order and keeps the rows', async () => {
    api.checkInventory.mockImplementation(({ inventoryId }: { inventoryId: string }) =>
      Promise.resolve({ code: 200, result: { isEnough: false, message: `仅剩${inventoryId}` } }),
    )
    const { e, saved } = editor()
    e.addMedicine(drug(1, '甲'))
    e.addMedicine(drug(2, '乙'))
    e.cancelStockCheck()
    await e.saveAll()
    expect(api.checkInventory).toHaveBeenCalledTimes(2)
    expect(api.alert).toHaveBeenCalledTimes(1)
    expect(api.alert).toHaveBeenCalledWith('药品「甲」仅剩1', '库存不足', expect.anything())
    expect(api.createDoctorOrder).not.toHaveBeenCalled()
    expect([saved.mock.calls.length, e.rows.value.length]).toEqual([0, 2])
  })

  it('refuses a count of 0 for a drug that is not self-supplied', async () => {
    const { e } = editor()
    e.addMedicine(drug(1, '甲'))
    e.edit.count(e.rows.value[0], '')
    e.cancelStockCheck()
    await e.saveAll()
    expect(api.alert).toHaveBeenCalledWith('药品「甲」数量必须大于 0', '保存失败', expect.anything())
    expect(api.checkInventory).not.toHaveBeenCalled()
  })
})

describe('the stock search', () => {
  it('sends a trace code as traceCode, text as condition, services to the catalogue, nothing without pharmacy and text', async () => {
    api.searchPharmacyInventory.mockResolvedValue({ code: 200, result: { list: [{ id: 1 }] } })
    api.searchMedicalService.mockResolvedValue({ code: 200, result: [{ id: 2 }] })
    const current = { type: '1', pharmacyId: '' as unknown }
    const s = useStockSearch(() => current)
    expect(await s.search('')).toEqual([])
    expect(api.searchPharmacyInventory).not.toHaveBeenCalled()
    current.pharmacyId = 7
    await s.search('81234567890123456789')
    expect(api.searchPharmacyInventory).toHaveBeenLastCalledWith({
      traceCode: '81234567890123456789',
      pharmacyId: 7,
    })
    expect(await s.search(' 阿莫 ')).toEqual([{ id: 1 }])
    expect(api.searchPharmacyInventory).toHaveBeenLastCalledWith({ condition: '阿莫', pharmacyId: 7 })
    current.type = '3'
    await s.search('CT')
    expect(api.searchMedicalService).toHaveBeenCalledWith({ condition: 'CT' })
    expect(s.rows.value).toEqual([{ id: 2 }])
  })
})

describe('the project class filter', () => {
  const tree = [
    {
      value: '01',
      dictName: '药品',
      children: [{ id: 1, value: '0101', dictName: '西药', children: [{ id: 11, dictName: '抗生素' }] }],
    },
    { value: '材料', dictName: '耗材', children: [{ id: 2, value: '0201', dictName: '医用耗材' }] },
    { value: '03', dictName: '医疗服务', children: [{ id: 3, value: '0301', dictName: '检查' }] },
    { value: '04', dictName: '物资', children: [{ id: 4, value: '0401', dictName: '办公用品' }] },
    { value: '05', dictName: '商品', children: [{ id: 5, value: '0501', dictName: '日用品' }] },
    { value: '06', dictName: '医嘱', children: [{ id: 6, value: '0601', dictName: '嘱托' }] },
  ]
  const names = (type: unknown) => financeTypeOptionsOf(rootsOfType(tree, type)).map((o) => o.label)

  it.each([
    ['1', ['西药']],
    ['2', ['医用耗材', '办公用品']],
    ['3', ['检查']],
    ['4', []],
    ['', ['西药', '医用耗材', '检查', '办公用品']],
  ])('type %j offers %j', (type, expected) => {
    expect(names(type)).toEqual(expected)
  })

  it('offers the project classes of the chosen finance class once each, and a type change clears below', () => {
    const finance = financeTypeOptionsOf(rootsOfType(tree, '1'))
    expect(finance[0].key).toBe('0101')
    const twice = [
      {
        ...finance[0],
        children: [
          { id: 11, dictName: '抗生素' },
          { id: 11, dictName: '抗生素' },
        ],
      },
    ]
    expect(projectTypeOptionsOf(twice, '0101')).toEqual([{ value: '抗生素', label: '抗生素' }])
    const form = reactive<Record<string, unknown>>({
      orderType: '1',
      financeType: '0101',
      projectType: '抗生素',
    })
    const f = useProjectClassifyFilter({ queryForm: form, initialDictData: tree, enableProjectType: true })
    expect(f.projectTypeOptions.value).toEqual([{ value: '抗生素', label: '抗生素' }])
    f.handleCategoryChange()
    expect([form.financeType, form.projectType]).toEqual(['', ''])
    form.orderType = '3'
    expect(f.financeTypeOptions.value.map((o) => o.label)).toEqual(['检查'])
    f.resetClassifyFields()
    expect(form.orderType).toBe('')
  })
})
