import { describe, expect, it } from 'vitest'
import { amountTotal, countTotal, linesOf, recordCount } from './recordTotals'

describe('sheet and detail totals', () => {
  it.each([
    ['two purchase amounts', [{ a: 10.25 }, { a: '3.50' }], '13.75'],
    ['binary fractions stay exact', [{ a: 0.1 }, { a: 0.2 }], '0.30'],
    ['missing or non-numeric amounts add nothing', [{ a: 5 }, { a: null }, {}, { a: 'abc' }], '5.00'],
    ['no lines', [], '0.00'],
  ])('amountTotal: %s', (_, lines, want) => {
    expect(amountTotal(lines, 'a')).toBe(want)
  })

  it('sums decimal counts exactly', () => {
    expect(countTotal([{ n: 12.5 }, { n: '0.25' }, { n: 40 }], 'n')).toBe('52.75')
  })

  it('prints "--" as the record count of a sheet without lines, and survives a missing list', () => {
    expect(recordCount(linesOf(undefined))).toBe('--')
    expect(recordCount(linesOf('oops'))).toBe('--')
    expect(recordCount(linesOf([{}, {}]))).toBe('2')
  })
})
