import { describe, expect, it } from 'vitest'
import {
  defaultDoseText,
  formatDrugSpec,
  formatPackingSpec,
  listPackingText,
  looseEqual,
  maxConversionFieldError,
  maxUnitFieldError,
  retailPriceText,
  splitPriceText,
  NO_SPLIT_STOCK,
  unitFieldError,
  unitPairError,
  unitSelectWidth,
} from '@/pharmacy/utils/unitModel'

const R1 = '小包装单位不能最小包装数量单位相同'
const R2 = '小包装单位不能与大包装单位相同'
const R3 = '大包装单位不能与最小包装数量单位相同'
const R4 = '大包装单位不能与小包装单位相同'

describe('unit-pair rules', () => {
  it.each([
    [
      'distinct units pass',
      { minConversion: 10, minUnit: '片', unit: '盒', maxConversion: 20, maxUnit: '箱' },
      undefined,
    ],
    ['unit = minUnit with conversion 10', { minConversion: 10, minUnit: '盒', unit: '盒' }, R1],
    ['unit = minUnit with conversion 1', { minConversion: 1, minUnit: '盒', unit: '盒' }, undefined],
    ['conversion "1" is 1 (loose)', { minConversion: '1', minUnit: '盒', unit: '盒' }, undefined],
    ['conversion "1.0" is 1 too', { minConversion: '1.0', minUnit: '盒', unit: '盒' }, undefined],
    [
      'unit = maxUnit',
      { minConversion: 10, minUnit: '片', unit: '盒', maxConversion: 20, maxUnit: '盒' },
      R2,
    ],
    [
      'unit = maxUnit with big conversion 1',
      { minConversion: 10, minUnit: '片', unit: '盒', maxConversion: '1', maxUnit: '盒' },
      undefined,
    ],
    [
      'maxUnit = minUnit',
      { minConversion: 10, minUnit: '片', unit: '盒', maxConversion: 20, maxUnit: '片' },
      R3,
    ],
    [
      'maxUnit = minUnit, min conversion 1',
      { minConversion: 1, minUnit: '片', unit: '盒', maxConversion: 20, maxUnit: '片' },
      undefined,
    ],
    // Rule 1 is tested before rule 2 and 3, and all three break here.
    [
      'first broken rule wins',
      { minConversion: 10, minUnit: '盒', unit: '盒', maxConversion: 20, maxUnit: '盒' },
      R1,
    ],
    [
      'no big package: nothing about it',
      { minConversion: 10, minUnit: '片', unit: '盒', maxUnit: '' },
      undefined,
    ],
  ])('%s', (_, record, message) => {
    expect(unitPairError(record)).toBe(message)
  })

  it('splits the rules between the unit and the maxUnit field', () => {
    const r = { minConversion: 10, minUnit: '片', unit: '盒', maxConversion: 20, maxUnit: '盒' }
    expect(unitFieldError(r)).toBe(R2)
    expect(maxUnitFieldError(r)).toBe(R4)
    expect(unitFieldError({ ...r, unit: '' })).toBe('请选择小包装单位')
    expect(maxUnitFieldError({ ...r, maxUnit: '片' })).toBe(R3)
  })

  it('pairs maxUnit with maxConversion both ways', () => {
    const base = { minConversion: 10, minUnit: '片', unit: '盒' }
    expect(maxUnitFieldError({ ...base, maxUnit: '箱' })).toBe('请输入大包装换算系数')
    expect(maxConversionFieldError({ ...base, maxConversion: 20 })).toBe('请选择大包装单位')
    expect(maxConversionFieldError({ ...base, maxConversion: 20, maxUnit: '箱' })).toBeUndefined()
    expect(maxUnitFieldError(base)).toBeUndefined()
  })

  it.each([
    [1, '1', true],
    ['1.0', 1, true],
    ['', 0, false],
    ['盒', '盒', true],
    [null, '', true],
    [undefined, '片', false],
  ])('looseEqual(%j, %j) is %s', (a, b, same) => {
    expect(looseEqual(a, b)).toBe(same)
  })
})

describe('display texts', () => {
  const tablet = { content: 0.25, contentUnit: 'g', minConversion: 10, minUnit: '片', unit: '盒' }
  const boxed = { ...tablet, maxConversion: 20, maxUnit: '箱' }

  it.each([
    ['list, no big package', listPackingText(tablet), '10片/盒'],
    ['list, big package', listPackingText({ ...tablet, maxConversion: 20, maxUnit: '盒' }), '10片/20盒/盒'],
    ['list, big package of 20 boxes', listPackingText(boxed), '10片/20盒/箱'],
    ['document, no big package', formatPackingSpec(tablet), '10片*1盒'],
    ['document, big package', formatPackingSpec(boxed), '10片*20盒*箱'],
    ['spec from the four parts', formatDrugSpec(tablet), '0.25g*10片'],
    [
      'spec falls back to the stored one',
      formatDrugSpec({ ...tablet, minUnit: '', spec: '0.25g*10片/盒' }),
      '0.25g*10片/盒',
    ],
    [
      'then to the reference spec',
      formatDrugSpec({ ...tablet, content: null, codeTrustSpec: '10片' }),
      '10片',
    ],
    ['retail price', retailPriceText({ retailPrice: 12.5, unit: '盒' }), '12.5 / 盒'],
    ['retail price with two decimals', retailPriceText({ retailPrice: 12.25, unit: '盒' }), '12.25 / 盒'],
    ['whole retail price', retailPriceText({ retailPrice: 3, unit: '盒' }), '3 / 盒'],
    ['retail price at 4 places', retailPriceText({ retailPrice: '0.1234', unit: '片' }), '0.1234 / 片'],
    ['no retail price', retailPriceText({ unit: '盒' }), ''],
    ['split price', splitPriceText({ split: 1, splitPrice: '1.25', minUnit: '片' }), ' 1.25/片'],
    ['split as text "1"', splitPriceText({ split: '1', splitPrice: 2, minUnit: '片' }), ' 2/片'],
    ['split price of one decimal', splitPriceText({ split: 1, splitPrice: 1.5, minUnit: '片' }), ' 1.5/片'],
    ['not split, basic data', splitPriceText({ split: 0, splitPrice: 2, minUnit: '片' }), '不可拆零'],
    ['not split, stock pages', splitPriceText({ split: 0 }, NO_SPLIT_STOCK), '不支持拆零'],
    ['default dose', defaultDoseText({ defaultDosage: 2, minUnit: '片' }), '2片'],
    ['no default dose', defaultDoseText({ defaultDosage: null, minUnit: '片' }), ''],
  ])('%s', (_, actual, expected) => {
    expect(actual).toBe(expected)
  })

  it.each([
    ['', 64],
    ['片', 64],
    ['ml', 64],
    ['支装瓶盒', 92],
    ['x'.repeat(30), 200],
  ])('a unit select for %j is %ipx wide', (unit, width) => {
    expect(unitSelectWidth(unit)).toBe(width)
  })
})
