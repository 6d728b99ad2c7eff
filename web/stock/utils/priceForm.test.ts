import { describe, expect, it } from 'vitest'
import { changedPrices, presetPriceForm, priceProblem, priceRules } from './priceForm'

const batch = { id: 7, retailPrice: 12.8, splitPrice: 0.55, split: 1 }

describe('price form', () => {
  it('starts at the current prices', () => {
    expect(presetPriceForm(batch)).toEqual({ retailPrice: '12.8', splitPrice: '0.55' })
    expect(presetPriceForm({ ...batch, split: 0 })).toEqual({ retailPrice: '12.8', splitPrice: '' })
    expect(presetPriceForm({ id: 1, retailPrice: null })).toEqual({ retailPrice: '', splitPrice: '' })
  })

  it.each([
    ['', '请输入新零售价'],
    ['  ', '请输入新零售价'],
    ['-1', '新零售价须为不小于0的数字'],
    ['1e3', '新零售价须为不小于0的数字'],
    ['1.23456', '新零售价须为不小于0的数字'],
    ['abc', '新零售价须为不小于0的数字'],
    ['10000000', '新零售价须为不小于0的数字'],
    ['9999999.9999', null],
    ['0', null],
    ['13.5', null],
    ['0.0001', null],
  ])('%j: %s', (text, problem) => {
    expect(priceProblem(text, '新零售价')).toBe(problem)
  })

  it('asks a split price only of a batch that has one', () => {
    expect(Object.keys(priceRules(batch))).toEqual(['retailPrice', 'splitPrice'])
    expect(Object.keys(priceRules({ ...batch, split: '0' }))).toEqual(['retailPrice'])
  })

  it('sends only the prices that changed', () => {
    expect(changedPrices(batch, { retailPrice: '13.5', splitPrice: '0.55' })).toEqual({
      id: 7,
      retailPrice: '13.5',
    })
    expect(changedPrices(batch, { retailPrice: '12.80', splitPrice: '0.6' })).toEqual({
      id: 7,
      splitPrice: '0.6',
    })
    expect(changedPrices(batch, { retailPrice: '12.8', splitPrice: '0.550' })).toBeNull()
    // A batch not sold by pieces never sends a split price.
    expect(changedPrices({ ...batch, split: 0 }, { retailPrice: '12.8', splitPrice: '1' })).toBeNull()
    // A batch without a current price sends the one entered.
    expect(
      changedPrices({ id: 1, retailPrice: null, split: 0 }, { retailPrice: '3', splitPrice: '' }),
    ).toEqual({
      id: 1,
      retailPrice: '3',
    })
  })
})
