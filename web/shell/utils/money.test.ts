import { describe, expect, it } from 'vitest'
import {
  add,
  compare,
  divide,
  formatAmount,
  formatGrouped,
  formatPrice,
  multiply,
  parseDecimal,
  round,
  subtract,
  sum,
  toNumber,
  toPlainText,
} from '@/shell/utils/money'

const text = (d: Parameters<typeof toPlainText>[0]) => toPlainText(d)

describe('money arithmetic', () => {
  it.each([
    ['1.005 rounds up', () => formatAmount(1.005), '1.01'],
    ['1.005 as text', () => formatAmount('1.005'), '1.01'],
    ['0.1 + 0.2', () => formatAmount(add(0.1, 0.2)), '0.30'],
    ['0.1 + 0.2 exactly', () => text(add(0.1, 0.2)), '0.3'],
    ['12.5 ÷ 3 to 2 places', () => text(divide(12.5, 3, 2)), '4.17'],
    ['12.5 ÷ 3 to 4 places', () => text(divide(12.5, 3, 4)), '4.1667'],
    ['1.15 × 3', () => formatAmount(multiply(1.15, 3)), '3.45'],
    ['1.15 × 3 exactly', () => text(multiply('1.15', 3)), '3.45'],
    ['2.675 rounds up', () => formatAmount(2.675), '2.68'],
    ['1.45 × 0.1 to 2', () => formatAmount(multiply(1.45, 0.1)), '0.15'],
    ['negative rounds away from zero', () => formatAmount(-2.675), '-2.68'],
    ['-0.005 rounds to -0.01', () => formatAmount(-0.005), '-0.01'],
    ['-0.004 reads 0.00, not -0.00', () => formatAmount(-0.004), '0.00'],
    ['negative division', () => text(divide(-12.5, 3, 2)), '-4.17'],
    ['divide by a negative', () => text(divide(1, -8, 2)), '-0.13'],
    ['subtract below zero', () => formatAmount(subtract('0.3', '0.5')), '-0.20'],
    ['huge values stay exact', () => text(add('9007199254740993.01', '0.01')), '9007199254740993.02'],
    ['huge product', () => text(multiply('123456789012345678', '1000.5')), '123518517406851850839'],
    ['exponent text', () => text(parseDecimal('1.5e3')!), '1500'],
    ['tiny number through its text', () => text(parseDecimal(1e-7)!), '0.0000001'],
    ['sum of a list', () => formatAmount(sum([0.1, '0.2', 0.3, 0.4])), '1.00'],
    ['round to 0 places', () => text(round(2.5, 0)), '3'],
    ['round keeps the scale', () => formatAmount(round('3', 4), 4), '3.0000'],
  ])('%s', (_, run, expected) => {
    expect(run()).toBe(expected)
  })

  it('compares across scales', () => {
    expect(compare('1.10', 1.1)).toBe(0)
    expect(compare(0.3, add(0.1, 0.2))).toBe(0)
    expect(compare(-1, '0')).toBe(-1)
    expect(compare('10', '9.99')).toBe(1)
  })

  it('refuses bad input in arithmetic and division by zero', () => {
    expect(() => add('abc', 1)).toThrow(RangeError)
    expect(() => divide(1, '0.00', 2)).toThrow(RangeError)
  })

  it('converts back to a number for widgets', () => {
    expect(toNumber(add(0.1, 0.2))).toBe(0.3)
  })
})

describe('parsing and formatting', () => {
  it.each([null, undefined, '', '  ', 'abc', '1,000', '1.2.3', '.', '-', NaN, Infinity, true, {}, '1e999'])(
    '%j is no number',
    (value) => {
      expect(parseDecimal(value)).toBeNull()
      expect(formatAmount(value)).toBe('0.00')
    },
  )

  it.each([
    [' 12 ', '12.00'],
    ['.5', '0.50'],
    ['-0', '0.00'],
    ['+3', '3.00'],
    [10n, '10.00'],
  ])('%s reads as %s', (value, expected) => {
    expect(formatAmount(value)).toBe(expected)
  })

  it.each([
    [1234567.891, 2, '1,234,567.89'],
    ['-1234.5', 2, '-1,234.50'],
    ['999.995', 2, '1,000.00'],
    [12, 0, '12'],
    ['123', 4, '123.0000'],
  ])('grouped %j to %i places is %s', (value, places, expected) => {
    expect(formatGrouped(value, places)).toBe(expected)
  })

  it.each([
    ['1234567.5', '1,234,567.5'],
    ['1234.', '1,234'],
    ['-12345.678', '-12,345.678'],
  ])('grouped %s as typed is %s', (value, expected) => {
    expect(formatGrouped(value)).toBe(expected)
  })

  it.each([
    [12.5, '12.50'],
    ['3', '3.00'],
    ['0.1234', '0.1234'],
    ['0.12345', '0.1235'],
    ['1.10000', '1.10'],
    ['x', ''],
  ])('price %j reads %s', (value, expected) => {
    expect(formatPrice(value)).toBe(expected)
  })

  it('grouping of no number gives the fallback', () => {
    expect(formatGrouped('x')).toBe('')
    expect(formatAmount('x', 4)).toBe('0.0000')
  })
})
