import { describe, expect, it } from 'vitest'
import { upperMoney } from '@/front-desk/utils/upperMoney'

describe('upperMoney', () => {
  it.each([
    // the worked values
    [10, '壹拾元整'],
    [100000, '壹拾万元整'],
    [1.05, '壹元伍分'],
    [0.5, '伍角'],
    [1001, '壹仟零壹元整'],
    // zero and the empty / out-of-range inputs
    [0, '零元整'],
    ['0.00', '零元整'],
    ['', ''],
    [1e15, ''],
    ['1000000000000000', ''],
    // runs of zeros inside and across groups
    [100000000, '壹亿元整'],
    [100010000, '壹亿零壹万元整'],
    [10000001, '壹仟万零壹元整'],
    [1000010, '壹佰万零壹拾元整'],
    [20304, '贰万零叁佰零肆元整'],
    [999999999999999, '玖佰玖拾玖兆玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整'],
    [1000000000000, '壹兆元整'],
    // decimals: zero digits print nothing, at most four are read
    [12.34, '壹拾贰元叁角肆分'],
    [0.05, '伍分'],
    [3.1416, '叁元壹角肆分壹毫陆厘'],
    [3.14159, '叁元壹角肆分壹毫伍厘'],
    [0.0001, '壹厘'],
    [0.00001, '零元整'],
    [1e-7, '零元整'],
    [10.00001, '壹拾元整'],
    ['88.8', '捌拾捌元捌角'],
    [0.1 + 0.2, '叁角'],
  ])('%j gives %s', (amount, text) => {
    expect(upperMoney(amount)).toBe(text)
  })

  it.each([null, undefined, 'abc', -5])('%j, which has no capital text, gives an empty text', (amount) => {
    expect(upperMoney(amount as never)).toBe('')
  })
})
