import { describe, expect, it } from 'vitest'
import {
  changeAmount,
  enteredDiscount,
  lineAmount,
  payableAmount,
  reductionFits,
  tickedTotal,
  typedDiscount,
  typedReduction,
} from './chargeAmounts'
import type { ChargeGroup } from '@/front-desk/types'

describe('the payable', () => {
  it.each([
    // total, discount, reduction, payable
    ['100', '8.5', '5', '80.00'],
    ['100', '', '5', '95.00'],
    ['100', '10', '', '100.00'],
    ['33.33', '8.5', '0', '28.33'], // 28.3305 rounds half up
    ['0.1', '', '0.1', '0.00'],
    // 优惠 beyond the discounted total never makes the payable negative
    ['100', '1', '50', '0.00'],
    ['abc', '', '', '0.00'],
  ])('%s at 折扣 %s less %s is %s', (total, discount, reduction, payable) => {
    expect(payableAmount(total, discount, reduction)).toBe(payable)
  })

  it('weighs 优惠 against the discounted total', () => {
    expect(reductionFits('100', '1', '50')).toBe(false) // 10.00 after the discount
    expect(reductionFits('100', '1', '10')).toBe(true)
    expect(reductionFits('100', '', '100')).toBe(true)
    expect(reductionFits('100', '8.5', '85.01')).toBe(false)
    expect(reductionFits('100', '', '-1')).toBe(false)
    expect(reductionFits('100', '', '')).toBe(true)
  })

  it('keeps the minus sign of a typed 优惠, so that the check refuses it', () => {
    expect(typedReduction('-1')).toBe('-1')
    expect(typedReduction('-1.234')).toBe('-1.23')
    expect(typedReduction('1-2')).toBe('12')
    expect(reductionFits('100', '', typedReduction('-1'))).toBe(false)
    expect(reductionFits('100', '', typedReduction('-'))).toBe(false)
  })

  it('keeps the discount to one decimal within 1-10', () => {
    expect(typedDiscount('8.55')).toBe('8.5')
    expect(typedDiscount('a8.5.3')).toBe('8.5')
    expect(enteredDiscount('0')).toBe('')
    expect(enteredDiscount('x')).toBe('')
    expect(enteredDiscount('12')).toBe('10')
    expect(enteredDiscount('9.5')).toBe('9.5')
  })

  it('counts the change from the prepaid amount', () => {
    expect(changeAmount('100', '80.00')).toBe('20.00')
    expect(changeAmount('', '80.00')).toBe('0.00')
  })
})

describe('line amounts and the total', () => {
  const group = (type: number, doseCount?: number): ChargeGroup => ({
    id: '',
    type,
    projectList: [],
    usageInfo: doseCount ? { doseCount } : undefined,
  })
  it.each([
    [6, undefined, 3, '0.1', '0.30'],
    [6, undefined, '2', '12.345', '24.69'],
    [5, 7, 3, '0.15', '3.15'], // 0.45 a dose, 7 doses
    [5, 3, 2.5, '0.35', '2.64'], // 0.875 rounded to 0.88 a dose, then 3 doses
    [1, undefined, 2, '', '0.00'],
  ])('type %s x%s: %s at %s is %s', (type, doses, num, price, amount) => {
    expect(lineAmount({ num, price }, group(type, doses))).toBe(amount)
  })

  it('sums only the ticked lines', () => {
    const g: ChargeGroup = {
      id: 1,
      type: 6,
      projectList: [
        { id: 1, countPrice: '0.10' },
        { vId: 9, countPrice: '0.20' },
        { id: 3, countPrice: '5.00' },
      ],
    }
    expect(tickedTotal([g], new Set(['1', '9']))).toBe('0.30')
  })
})
