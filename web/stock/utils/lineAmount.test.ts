import { describe, expect, it } from 'vitest'
import { toPlainText } from '@/shell/utils/money'
import { linesTotalText, openingLineAmountText, purchaseLineAmount } from './lineAmount'

const units = { unit: '盒', minUnit: '片', maxUnit: '箱', minConversion: 10, maxConversion: 5 }

describe('purchase line amount', () => {
  it.each([
    ['minimum unit: 12.5 per pack × 3 ÷ 10', { purchaseUnit: '片', purchasePrice: 12.5, num: 3 }, '3.75'],
    ['big package: 12.5 × 2 × 5', { purchaseUnit: '箱', purchasePrice: 12.5, num: 2 }, '125'],
    ['pack unit: no conversion', { purchaseUnit: '盒', purchasePrice: '0.1', num: '3' }, '0.3'],
    ['count 0', { purchaseUnit: '盒', purchasePrice: 12.5, num: 0 }, '0'],
    ['empty price', { purchaseUnit: '盒', purchasePrice: '', num: 3 }, '0'],
    ['negative count', { purchaseUnit: '盒', purchasePrice: 2, num: -1 }, '0'],
    ['rounded half up to fen', { purchaseUnit: '片', purchasePrice: 1.005, num: 10 }, '1.01'],
  ])('%s', (_, line, expected) => {
    expect(toPlainText(purchaseLineAmount({ ...units, ...line }))).toBe(expected)
  })

  it('a missing or zero conversion counts as 1', () => {
    const line = { ...units, purchaseUnit: '片', purchasePrice: 4, num: 3 }
    expect(toPlainText(purchaseLineAmount({ ...line, minConversion: 0 }))).toBe('12')
    expect(toPlainText(purchaseLineAmount({ ...line, minConversion: null }))).toBe('12')
  })
})

describe('opening-stock line amount', () => {
  it.each([
    ['all three counts', { stockInMaxNum: 1, stockInNum: 2, stockInMinNum: 5, purchasePrice: 12.5 }, '93.75'],
    ['only the counts that are set', { stockInNum: 3, purchasePrice: '0.1' }, '0.30'],
    ['nothing counted', { purchasePrice: 9 }, '0.00'],
    ['a count that is no number', { stockInNum: 'x', purchasePrice: 9 }, '0.00'],
    ['no price', { stockInNum: 2 }, '0.00'],
  ])('%s', (_, line, expected) => {
    expect(openingLineAmountText({ minConversion: 10, maxConversion: 5, ...line })).toBe(expected)
  })
})

it('the document total sums the lines exactly, skipping lines without an amount', () => {
  expect(linesTotalText([{ totalPrice: 0.1 }, { totalPrice: '0.2' }, { totalPrice: null }])).toBe('0.30')
})
