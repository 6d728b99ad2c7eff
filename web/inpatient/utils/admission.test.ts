import { describe, expect, it } from 'vitest'
import {
  balanceAfter,
  diagnosisText,
  fullYearsText,
  hasRefundable,
  receivable,
  refundAmount,
} from '@/inpatient/utils/admission'

describe('deposit figures', () => {
  it.each([
    [{ totalAmount: 1000, usedAmount: 400 }, true, -600],
    [{ totalAmount: '1000.10', usedAmount: '400.05' }, true, -600.05],
    [{ totalAmount: 1000, usedAmount: 1000 }, false, 0],
    [{ totalAmount: 100, usedAmount: 400 }, false, 300],
    [{}, false, 0],
  ])('account %j: refundable %s, refund amount %s', (account, can, amount) => {
    expect(hasRefundable(account)).toBe(can)
    if (can) expect(refundAmount(account)).toBe(amount)
  })
  it('the receive dialog adds the amount to the balance exactly', () => {
    expect(balanceAfter(200, 50)).toBe('250.00')
    expect(balanceAfter('0.1', '0.2')).toBe('0.30')
    expect(balanceAfter(-300, 50)).toBe('-250.00')
    expect(balanceAfter(undefined, undefined)).toBe('0.00')
  })
  it.each([
    [50, true],
    [0.01, true],
    [0, false],
    [-5, false],
    [undefined, false],
    ['', false],
  ])('a deposit of %j is sent: %s', (amount, sent) => {
    expect(receivable(amount)).toBe(sent)
  })
})

describe('admission texts', () => {
  it('the first diagnoses read as code and name, stored ones by their his fields', () => {
    expect(
      diagnosisText([
        { diagnoseCode: 'A01', diagnoseName: '伤寒' },
        { diagnoseCode: 'x', hisCode: 'B02', hisName: '带状疱疹' },
      ]),
    ).toBe('A01伤寒，B02带状疱疹')
  })
  it.each([
    ['1990-03-07', '36岁'],
    ['1990-12-18', '35岁'],
    ['2026-01-01', ''],
    ['', ''],
  ])('born %s: %j', (birthday, text) => {
    expect(fullYearsText(birthday, new Date(2026, 11, 17))).toBe(text)
  })
})
