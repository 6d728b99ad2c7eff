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
    ['pulse', '60', ''],
    ['pulse', '59', '脉搏范围：60-160次/分钟'],
    ['breathing', '16', ''],
    ['breathing', '61', '呼吸范围：16-60次/分钟'],
    ['weight', '0', ''],
    ['weight', '500.5', '体重范围：0-500kg'],
    ['systolicPressure', '180', ''],
    ['diastolicPressure', '29', '血压范围：30-180mmHg'],
  ])('%s %o gives %o', (field, value, want) => {
    expect(check(rules, field, value)).toBe(want)
  })

  it('names the breathing field as asked', () => {
    expect(check(createVitalSignRules({ breathingKey: 'respiration' }), 'respiration', '90')).toBe(
      '呼吸范围：16-60次/分钟',
    )
  })

  it('checks the combined pair with one message when both fail', () => {
    let diastolic: unknown = '20'
    const pair = createVitalSignRules({ combinedBloodPressure: true, getDiastolic: () => diastolic })
    expect(pair.systolicPressure).toBeUndefined()
    expect(check(pair, 'minMmHg', '200')).toBe('血压范围：30-180mmHg')
    expect(check(pair, 'minMmHg', '120')).toBe('血压范围：30-180mmHg')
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
