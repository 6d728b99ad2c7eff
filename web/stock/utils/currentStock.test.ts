import { describe, expect, it } from 'vitest'
import { classLeaves, costText, defaultPharmacyId, warehouseClasses } from './currentStock'

const tree = [
  {
    value: '01',
    dictName: '药品',
    typeCode: 'YP',
    children: [
      {
        value: '0101',
        dictName: '西药费',
        children: [
          { value: 'WESTERN_MEDICINE', dictName: '西药' },
          { value: 'CHINESE_PATENT_MEDICINE', dictName: '中成药' },
        ],
      },
      { value: '0102', dictName: '卫生材料费' },
    ],
  },
  { value: '02', dictName: '商品', typeCode: 'SPS', children: [{ value: '0201', dictName: '日用品' }] },
]

describe('class options', () => {
  it('lists the leaves depth first for pharmacies', () => {
    expect(classLeaves(tree).map((o) => o.label)).toEqual(['西药', '中成药', '卫生材料费', '日用品'])
  })
  it('lists level 2 without the SPS type for warehouses', () => {
    expect(warehouseClasses(tree)).toEqual([
      { label: '西药费', value: '0101' },
      { label: '卫生材料费', value: '0102' },
    ])
  })
})

describe('default pharmacy', () => {
  const chinese = { id: 1, pharmacyName: '中药房', category: '2' }
  const namedWestern = { id: 2, pharmacyName: '门诊西药房', category: '' }
  const western = { id: 3, pharmacyName: '门诊药房', category: 1 }
  it.each([
    [[chinese, namedWestern, western], 9, 9], // the user's setting first
    [[chinese, namedWestern, western], null, 3], // then category 1
    [[chinese, namedWestern], '', 2], // then a name with 西药
    [[chinese], undefined, undefined],
    [[], undefined, undefined],
  ])('%#', (list, setting, expected) => {
    expect(defaultPharmacyId(list, setting)).toBe(expected)
  })
})

describe('cost', () => {
  it.each([
    [591.36, '591.36'],
    ['12.5', '12.50'],
    [0, '0'],
    [null, '0'],
    [-1, '0'],
  ])('%j', (v, text) => expect(costText(v)).toBe(text))
})
