import { describe, expect, it } from 'vitest'
import { passwordScore, strengthLevel } from './passwordStrength'

describe('passwordScore', () => {
  it.each([
    // length only
    ['', 5],
    ['abcd', 5 + 10],
    // lower, one digit, both parts of the bonus for letters and digits
    ['abcde1', 10 + 10 + 10 + 2],
    // both cases, many digits, two symbols: the full bonus
    ['Abcdef12!@', 25 + 20 + 20 + 25 + 5],
    // one case, digits and one symbol: bonus 3
    ['abcdefg1!', 25 + 10 + 10 + 10 + 3],
    // symbols from each ASCII range count; a space (32) and non-ASCII do not
    ['!:[{', 5 + 0 + 0 + 25 + 0],
    [' 中', 5],
    // digits and symbols without letters get no bonus
    ['12345678#', 25 + 0 + 20 + 10 + 0],
  ])('%j scores %i', (pw, score) => {
    expect(passwordScore(pw)).toBe(score)
  })
})

describe('strengthLevel', () => {
  it.each([
    [100, '非常强', 100],
    [80, '非常强', 100],
    [79, '强', 80],
    [60, '强', 80],
    [40, '一般', 60],
    [25, '弱', 40],
    [24, '非常弱', 20],
  ])('%i is %s', (score, text, width) => {
    expect(strengthLevel(score)).toMatchObject({ text, width })
  })
})
