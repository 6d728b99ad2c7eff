import { describe, expect, it } from 'vitest'
import { toCapitalAmount } from '@/inpatient/utils/capitalAmount'

describe('toCapitalAmount', () => {
  it.each([
    [0, '零元整'],
    [10001, '壹万零壹元整'],
    [100010, '壹拾万零壹拾元整'],
    [1000001, '壹佰万零壹元整'],
    [1010000, '壹佰零壹万元整'],
    [1.05, '壹元伍分'],
    [123456789.12, '壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分'],
    // Without an integer part the text starts at the decimals, not at a lone 元.
    [0.5, '伍角'],
    [0.05, '伍分'],
    [100000000, '壹亿元整'],
    [250, '贰佰伍拾元整'],
    ['50', '伍拾元整'],
    // Two decimals, rounded half up as money is.
    [1.005, '壹元壹分'],
  ])('%j gives %s', (value, text) => {
    expect(toCapitalAmount(value)).toBe(text)
  })

  it.each([[1000000000], [-5], [''], ['abc'], [null]])('%j gives no text', (value) => {
    expect(toCapitalAmount(value)).toBe('')
  })
})
