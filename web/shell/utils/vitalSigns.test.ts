import { describe, expect, it } from 'vitest'
import type { FormItemRule } from 'element-plus'
import { createVitalSignRules, roundDecimal, sanitizeDecimal, sanitizeInteger } from './vitalSigns'

/** The message a field's rule gives for a value ("" when it passes). */
function check(rules: Record<string, FormItemRule[]>, field: string, value: unknown): string {
  let message = ''
  const rule = rules[field]![0]!
  void rule.validator!(
    rule,
    value,
    (e?: string | Error) => (message = e instanceof Error ? e.message : (e ?? '')),
    {},
    {},
  )
  return message
}

describe('createVitalSignRules', () => {
  const rules = createVitalSignRules()
  it.each([
    ['temperature', '', ''],
    ['temperature', '46.5', ''],
    ['temperature', '46.6', '体温范围：13.7-46.5℃'],
    ['temperature', 'abc', '体温范围：13.7-46.5℃'],
    // True readings of sick patients are recordable.
    ['pulse', '40', ''],
    ['pulse', '19', '脉搏范围：20-250次/分钟'],
    ['breathing', '12', ''],
    ['breathing', '81', '呼吸范围：4-80次/分钟'],
    ['weight', '0', ''],
    ['weight', '500.5', '体重范围：0-500kg'],
    ['systolicPressure', '220', ''],
    ['diastolicPressure', '10', '血压范围：20-300mmHg'],
  ])('%s %o gives %o', (field, value, want) => {
    expect(check(rules, field, value)).toBe(want)
  })

  it('names the breathing field as asked', () => {
    expect(check(createVitalSignRules({ breathingKey: 'respiration' }), 'respiration', '90')).toBe(
      '呼吸范围：4-80次/分钟',
    )
  })

  it('checks the combined pair with one message when both fail', () => {
    let diastolic: unknown = '10'
    const pair = createVitalSignRules({ combinedBloodPressure: true, getDiastolic: () => diastolic })
    expect(pair.systolicPressure).toBeUndefined()
    expect(check(pair, 'minMmHg', '310')).toBe('血压范围：20-300mmHg')
    expect(check(pair, 'minMmHg', '120')).toBe('血压范围：20-300mmHg')
    diastolic = '80'
    expect(check(pair, 'minMmHg', '120')).toBe('')
    diastolic = ''
    expect(check(pair, 'minMmHg', '')).toBe('')
  })
})

describe('vital-sign cleaners', () => {
  it.each([
    ['.5', 1, '0.5'],
    ['007.25', 1, '7.2'],
    ['37.25', 1, '37.2'],
    ['3a6.8.1', 1, '36.8'],
    ['00', 1, '0'],
    ['.', 1, undefined],
    ['', 2, undefined],
    ['58.567', 2, '58.56'],
  ])('sanitizeDecimal(%o, %i) gives %o', (value, decimals, want) => {
    expect(sanitizeDecimal(value, decimals)).toBe(want)
  })

  it.each([
    ['36.50', 1, '36.5'],
    ['37.25', 1, '37.3'],
    ['58', 2, '58'],
    ['', 1, undefined],
    ['abc', 1, undefined],
  ])('roundDecimal(%o, %i) gives %o', (value, decimals, want) => {
    expect(roundDecimal(value, decimals)).toBe(want)
  })

  it.each([
    ['0080', '80'],
    ['7a2', '72'],
    ['0', '0'],
    ['', undefined],
  ])('sanitizeInteger(%o) gives %o', (value, want) => {
    expect(sanitizeInteger(value)).toBe(want)
  })
})
