import { describe, expect, it } from 'vitest'
import { formatDrugSpec, formatMoney } from '@/inpatient/utils/format'

describe('formatMoney', () => {
  it.each([
    [null, '0.00'],
    [undefined, '0.00'],
    ['', '0.00'],
    ['abc', '0.00'],
    [NaN, '0.00'],
    [3.5, '3.50'],
    ['12', '12.00'],
    [0, '0.00'],
    [-2.456, '-2.46'],
    [1234567.891, '1234567.89'],
  ])('%j gives %s', (value, text) => {
    expect(formatMoney(value)).toBe(text)
  })
})

describe('formatDrugSpec', () => {
  const full = { content: 0.25, contentUnit: 'g', minConversion: 24, minUnit: '片' }
  it.each([
    ['all four parts', full, '0.25g*24片'],
    [
      'the parts as texts',
      { content: '10', contentUnit: 'mg', minConversion: '100', minUnit: '粒' },
      '10mg*100粒',
    ],
    [
      'minUnit missing: spec',
      { ...full, minUnit: undefined, spec: '0.25g*24片/盒', codeTrustSpec: 'x' },
      '0.25g*24片/盒',
    ],
    ['minUnit missing, no spec: codeTrustSpec', { ...full, minUnit: '', codeTrustSpec: '24片' }, '24片'],
    ['minUnit missing, nothing else', { ...full, minUnit: null }, ''],
    ['content 0 counts as missing', { ...full, content: 0, spec: '散装' }, '散装'],
    ['conversion "0" counts as missing', { ...full, minConversion: '0', spec: '1盒' }, '1盒'],
  ])('%s', (_, drug, text) => {
    expect(formatDrugSpec(drug)).toBe(text)
  })

  it('a missing record gives an empty text', () => {
    expect(formatDrugSpec(null)).toBe('')
    expect(formatDrugSpec(undefined)).toBe('')
  })
})
