import { describe, expect, it, vi, beforeEach } from 'vitest'
import { SERVICE_BLOCKS, SERVICE_BLOCK_KINDS } from '@/outpatient/constants/serviceBlocks'
import { blockTotal, lineAmount, lineFromService, useServiceBlock, withParts } from './useServiceBlock'
import type { ServiceLine } from '@/outpatient/types'

const searchMock = vi.hoisted(() => vi.fn())
vi.mock('@/pharmacy/api/pharmacy', () => ({ searchMedicalService: searchMock }))

const line = (over: Partial<ServiceLine> = {}): ServiceLine => ({
  projectId: 7,
  count: 1,
  countUnit: '次',
  executiveDeptId: '',
  price: '12.5',
  priceUnit: '次',
  ...over,
})

describe('the family table', () => {
  it('tells the five blocks apart by title, search kind, extra column and pricing', () => {
    const rows = SERVICE_BLOCK_KINDS.map((k) => {
      const s = SERVICE_BLOCKS[k]
      return [s.component, s.title, s.category, s.extra, s.pricing, s.visitList]
    })
    expect(rows).toEqual([
      ['CheckMs', '检查', '1', 'parts', 'price', 'checkItemList'],
      ['InspectMs', '检验', '2', 'sampleType', 'separate', 'inspectItemList'],
      ['TreatMs', '治疗', '3', null, 'separate', 'treatItemList'],
      ['OperateMs', '手术', '4', null, 'separate', 'operateItemList'],
      ['OtherMs', '其他', '5', null, 'separate', 'otherItemList'],
    ])
  })
})

describe('line amounts', () => {
  const separate = { isSeparate: true, retailUnit: '支', separateRetailPrice: '0.35' }
  it.each([
    ['price x count, exactly', 'price', line({ price: '0.1', count: 3 }), '0.30'],
    ['rounded half up to two decimals', 'price', line({ price: '1.005', count: 1 }), '1.01'],
    [
      'a test counted in its retail unit: the separate price',
      'separate',
      line({ ...separate, count: 3, countUnit: '支' }),
      '1.05',
    ],
    ['a test counted in its price unit: the price', 'separate', line({ ...separate, count: 3 }), '37.50'],
    [
      'separate flag as text',
      'separate',
      line({ ...separate, isSeparate: '1', count: 2, countUnit: '支' }),
      '0.70',
    ],
    [
      'an examination ignores the separate price',
      'price',
      line({ ...separate, count: 2, countUnit: '支' }),
      '25.00',
    ],
    ['no count', 'price', line({ count: '' }), '0.00'],
    ['no price', 'separate', line({ price: null }), '0.00'],
  ] as const)('%s', (_, pricing, l, expected) => {
    expect(lineAmount(pricing, l)).toBe(expected)
  })

  it('totals the line amounts without binary drift', () => {
    const lines = [
      line({ price: '0.1', count: 1 }),
      line({ price: '0.2', count: 1 }),
      line({ price: '33.333', count: 3 }),
    ]
    expect(blockTotal('price', lines)).toBe('100.30')
    expect(blockTotal('price', [])).toBe('0.00')
  })
})

describe('a picked service', () => {
  const service = {
    id: 42,
    projectName: '胸部X线摄影',
    price: 60,
    priceUnit: '次',
    deptList: [
      { id: 3, departmentName: '内科' },
      { id: 5, departmentName: '中医科' },
    ],
  }
  it('becomes a line in its price unit, count 1, the first executing department as text', () => {
    const l = lineFromService(service)
    expect(l).toMatchObject({ projectId: 42, count: 1, countUnit: '次', executiveDeptId: '3', status: 1 })
    expect(l.id).toBeUndefined()
  })
  it('keeps its own count and leaves the department empty without departments', () => {
    expect(lineFromService({ ...service, amount: 2, deptList: [] })).toMatchObject({
      count: 2,
      executiveDeptId: '',
    })
    expect(lineFromService({ id: 1 }).executiveDeptId).toBe('')
  })
})

describe('examination parts', () => {
  it('sets the count to the sum of the parts and back to 1 when cleared', () => {
    const picked = withParts(line(), [
      { name: '左膝', num: 1 },
      { name: '双髋', num: 2 },
    ])
    expect(picked).toMatchObject({ parts: '左膝，双髋', count: 3 })
    expect(picked.partList).toHaveLength(2)
    const cleared = withParts(picked, [])
    expect(cleared).toMatchObject({ parts: '', partList: [], count: 1 })
  })
})

describe('useServiceBlock', () => {
  beforeEach(() => searchMock.mockReset())

  it('searches its own kind and keeps only the latest answer', async () => {
    let release: (v: unknown) => void = () => {}
    searchMock
      .mockReturnValueOnce(new Promise((r) => (release = r)))
      .mockResolvedValueOnce({ code: 200, result: [{ id: 2, projectName: '针刺' }] })
    const b = useServiceBlock('treat')
    const first = b.search('z')
    await b.search('zc')
    release({ code: 200, result: [{ id: 1, projectName: '旧' }] })
    await first
    expect(searchMock).toHaveBeenCalledWith({ condition: 'zc', category: '3' })
    expect(b.searchRows.value.map((r) => r.projectName)).toEqual(['针刺'])
    expect(b.searching.value).toBe(false)
  })

  it('deletes open lines only, naming a saved one for the server', () => {
    const b = useServiceBlock('check', {
      id: 9,
      status: 1,
      prescriptionItems: [
        line({ id: 31, partList: [{ name: '左膝', num: 1 }], executiveDeptId: 5 as unknown as string }),
        line({ id: 32, status: 2 }),
        line(),
      ],
    })
    expect(b.tableData.value[0]).toMatchObject({ parts: '左膝', executiveDeptId: '5' })
    expect(b.remove(1)).toBeNull()
    expect(b.tableData.value).toHaveLength(3)
    expect(b.remove(2)).toBeNull()
    expect(b.remove(0)).toEqual({ projectId: 31 })
    expect(b.tableData.value.map((l) => l.id)).toEqual([32])
  })

  it('keeps each line amount and the total current for the prints', async () => {
    const b = useServiceBlock('inspect')
    b.add({
      id: 1,
      price: '18',
      priceUnit: '次',
      isSeparate: 1,
      retailUnit: '次',
      separateRetailPrice: '15.5',
    })
    b.add({ id: 2, price: '8', priceUnit: '次' })
    const first = b.tableData.value[0]
    if (first) first.count = 2
    await Promise.resolve()
    expect(b.tableData.value.map((l) => l.countPrice)).toEqual(['31.00', '8.00'])
    expect(b.printData().totalPrice).toBe('39.00')
  })
})
