import { describe, expect, it } from 'vitest'
import type { MedicalServiceItem } from '@/shell/types'
import {
  appendItems,
  combinationSums,
  emptyFilters,
  financeClassesFor,
  lastChecked,
  levelPriceError,
  levelPriceHint,
  listQuery,
  takeOverRow,
  type ServiceClass,
} from './serviceCatalogue'

const tree: ServiceClass[] = [
  { value: '0301', dictName: '检查', children: [{ value: '030101', dictName: '放射' }] },
  { value: '0302', dictName: '检验', children: [{ value: '030201', dictName: '临床检验' }] },
  { value: '0303', dictName: '治疗', children: [{ value: '030301', dictName: '中医治疗' }] },
  { value: '0309', dictName: '化验', children: [] },
]

describe('the level price of the institution', () => {
  it.each([
    ['level 3 without thirdLevelPrice', {}, 3, '本机构为三级机构，三级价格未设置，将按单价收费'],
    [
      'level 2 with a zero price',
      { secondLevelPrice: 0 },
      2,
      '本机构为二级机构，二级价格未设置，将按单价收费',
    ],
    ['a set price', { thirdLevelPrice: 90 }, 3, undefined],
    ['no level', {}, undefined, undefined],
  ] as const)('hints for %s', (_n, form, level, hint) => {
    expect(levelPriceHint(form, level)).toBe(hint)
  })

  it.each([
    ['-1', { thirdLevelPrice: -1 }, 3, '三级价格格式非法'],
    ['"abc"', { thirdLevelPrice: 'abc' }, 3, '三级价格格式非法'],
    ['a bad price of another level', { firstLevelPrice: 'abc', thirdLevelPrice: '12.5' }, 3, undefined],
    ['an empty price', { thirdLevelPrice: '' }, 3, undefined],
    ['0', { secondLevelPrice: '0' }, 2, undefined],
    ['no level', { thirdLevelPrice: 'abc' }, undefined, undefined],
  ] as const)('checks %s', (_n, form, level, message) => {
    expect(levelPriceError(form as Partial<MedicalServiceItem>, level)).toBe(message)
  })
})

describe('a combination', () => {
  const item = (projectCode: string, price?: number | string, costPrice?: number | string) => ({
    projectCode,
    price,
    costPrice,
  })
  it.each([
    ['10 + 20 + 30', [item('a', 10, 1), item('b', 20, 2), item('c', 30, 3)], '60', '6'],
    ['0.1 + 0.2 exactly', [item('a', 0.1, '0.1'), item('b', '0.2', 0.2)], '0.3', '0.3'],
    ['a missing value as 0', [item('a', 10), item('b', 5, 2)], '15', '2'],
    ['one item its own', [item('a', '12.50', 4)], '12.50', 4],
    ['none empty', [], '', ''],
  ])('sums %s', (_n, items, price, costPrice) => {
    expect(combinationSums(items)).toEqual({ price, costPrice })
  })

  it('appends each projectCode once', () => {
    const held = [item('a', 1)]
    expect(appendItems(held, [item('a', 9), item('b', 2), item('b', 3)])).toEqual([
      item('a', 1),
      item('b', 2),
    ])
    expect(held).toHaveLength(1)
  })
})

describe('taking over a platform row', () => {
  const row = { id: 9004, projectName: '胸部X线摄影', unit: '次', projectType: '放射', thirdLevelPrice: 70 }
  it.each([
    ['the class found in any editor', row, 'other', '0301', '030101'],
    ['the examination fallback', { ...row, projectType: '未知' }, 'check', '0301', ''],
    [
      'the laboratory fallback (first of 化验 and 检验)',
      { ...row, projectType: '未知' },
      'inspect',
      '0302',
      '',
    ],
    ['no fallback on the other page', { ...row, projectType: '未知' }, 'other', '', ''],
  ] as const)('files %s', (_n, platform, page, financeType, projectType) => {
    const form = takeOverRow(platform, tree, page)
    expect(form).toMatchObject({ financeType, projectType })
  })

  it('copies every field but the id, with chsName and both units from the row', () => {
    const form = takeOverRow(row, tree, 'check')
    expect(form).not.toHaveProperty('id')
    expect(form).toMatchObject({
      projectName: '胸部X线摄影',
      chsName: '胸部X线摄影',
      priceUnit: '次',
      costPriceUnit: '次',
      thirdLevelPrice: 70,
    })
  })

  it('offers the other page every finance class but 检查, 化验 and 检验', () => {
    expect(financeClassesFor(tree, 'other').map((c) => c.dictName)).toEqual(['治疗'])
    expect(financeClassesFor(tree, 'check')).toHaveLength(4)
  })
})

describe('the pages', () => {
  it('keeps the last checked row of the code matching table', () => {
    expect(lastChecked([{ id: 1 }, { id: 2 }])).toEqual({ id: 2 })
    expect(lastChecked([])).toBeUndefined()
  })

  it.each([
    ['check', {}, { category: 1 }],
    ['other', { condition: '针' }, { category: 4, condition: '针' }],
    ['inspect', {}, { category: 2 }],
    ['inspect', { category: 3 }, { category: 3 }],
  ] as const)('loads the %s page with its filters and category', (page, changed, expected) => {
    const query = listQuery(page, { ...emptyFilters(page), ...changed }, { currentPage: 3, pageSize: 50 })
    expect(query).toMatchObject({ pageNum: 3, pageSize: 50, projectOwnership: '', status: '', ...expected })
  })

  it('resets the laboratory page to single items', () => {
    expect(emptyFilters('inspect')).toEqual({ condition: '', projectOwnership: '', status: '', category: 2 })
    expect(emptyFilters('check')).not.toHaveProperty('category')
  })
})
