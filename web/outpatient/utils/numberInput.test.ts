import { describe, expect, it } from 'vitest'
import { decimalFormatter, decimalParser, integerFormatter, integerParser } from './numberInput'

describe('numeric input helpers', () => {
  it.each([
    [integerParser, '12.9', '12'],
    [integerParser, 'a1b2', '12'],
    [integerParser, '.5', ''],
    [integerParser, undefined, ''],
    [integerFormatter, '2.1', '3'],
    [integerFormatter, 2, '2'],
    [integerFormatter, 'abc', 'abc'],
    [integerFormatter, '', ''],
    [decimalParser, '1.23456', '1.2345'],
    [decimalParser, '1.2.3', '1.23'],
    [decimalParser, 'x0.5g', '0.5'],
    [decimalParser, null, ''],
    [decimalFormatter, '1.50000', '1.5'],
    [decimalFormatter, '2.', '2.'],
    [decimalFormatter, '3.0', '3'],
    [decimalFormatter, '0.123456', '0.1235'],
    [decimalFormatter, 'abc', 'abc'],
    [decimalFormatter, undefined, ''],
  ] as const)('%o(%o) gives %o', (fn, input, want) => {
    expect(fn(input)).toBe(want)
  })
})
