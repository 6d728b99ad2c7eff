import { describe, expect, it } from 'vitest'
import { formatPriceInput, parsePriceInput } from '@/pharmacy/utils/priceInput'

describe('price input', () => {
  it.each([
    [1234567.5, '￥ 1,234,567.5'],
    ['1234.', '￥ 1,234.'],
    ['12.30', '￥ 12.30'],
    ['0.5', '￥ 0.5'],
    ['', ''],
    [null, ''],
  ])('%j shows %j', (value, shown) => {
    expect(formatPriceInput(value)).toBe(shown)
  })

  it.each([
    ['￥ 1,234,567.5', '1234567.5'],
    ['￥ 1 2,3', '123'],
    ['12.5', '12.5'],
  ])('%j reads back as %j', (typed, value) => {
    expect(parsePriceInput(typed)).toBe(value)
  })

  it('survives a round trip while typing', () => {
    let value = ''
    for (const key of '12345.67') value = parsePriceInput(formatPriceInput(value + key))
    expect(value).toBe('12345.67')
    expect(formatPriceInput(value)).toBe('￥ 12,345.67')
  })
})
