import { describe, expect, it } from 'vitest'
import { checkPaymentAmount, paymentAmountInput, purchaseActions } from '@/stock/utils/purchaseActions'

describe('the actions of a purchase order by its states', () => {
  it.each([
    ['a draft', { status: 0, warehousingStatus: 0, paymentStatus: 0 }, ['detail', 'edit', 'delete']],
    [
      'submitted',
      { status: 1, warehousingStatus: 0, paymentStatus: 0 },
      ['detail', 'edit', 'delete', 'audit'],
    ],
    ['rejected', { status: 3, warehousingStatus: 0, paymentStatus: 0 }, ['detail', 'edit', 'delete']],
    [
      'approved, awaiting stock-in',
      { status: 2, warehousingStatus: 1, paymentStatus: 0 },
      ['detail', 'stockIn'],
    ],
    [
      'stocked in, partly paid',
      { status: '2', warehousingStatus: '2', paymentStatus: '1' },
      ['detail', 'return', 'pay'],
    ],
    ['stocked in and paid', { status: 2, warehousingStatus: 2, paymentStatus: 2 }, ['detail', 'return']],
  ])('%s', (_name, order, actions) => {
    expect(purchaseActions(order)).toEqual(actions)
  })
})

describe('付款金额 on leaving the field', () => {
  it.each([
    ['above the pending amount', '150', 120, { value: '120', message: '付款金额不能超过待付采购金额' }],
    ['negative', '-5', '120.00', { value: '120', message: '付款金额不能小于0' }],
    ['the pending amount itself', '120.00', 120, { value: '120.00' }],
    ['a part of it', '0.0001', 120, { value: '0.0001' }],
  ])('%s', (_name, typed, pending, check) => {
    expect(checkPaymentAmount(typed, pending)).toEqual(check)
  })

  it('keeps digits, four decimals and a leading minus while typing', () => {
    expect([paymentAmountInput('12.34567'), paymentAmountInput('-5x')]).toEqual(['12.3456', '-5'])
  })
})
