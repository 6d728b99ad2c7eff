import { describe, expect, it } from 'vitest'
import { ageTextOf, fromIdCard, isValidIdCard } from './archiveForm'

describe('the archive ID number', () => {
  it.each([
    ['', true],
    ['   ', true],
    [null, true],
    ['110101650512341', true],
    ['110101196505123418', true],
    ['11010119650512341X', true],
    ['11010119650512341x', true],
    ['1101011965051234', false],
    ['1101011965051234189', false],
    ['11010119650512341Y', false],
    ['X10101196505123418', false],
    ['11010119650512 418', false],
    ['１１０１０１１９６５０５１２３４１８', false],
  ])('%j valid: %s', (value, valid) => {
    expect(isValidIdCard(value)).toBe(valid)
  })

  it('fills birthday, sex and age from a valid number only', () => {
    const info = fromIdCard('110101196505123428')
    expect(info).toMatchObject({ birthday: '1965-05-12', gender: 2 })
    expect(info?.age).toMatch(/^\d+岁/)
    expect(fromIdCard('110101650512341')).toMatchObject({ birthday: '1965-05-12', gender: 1 })
    expect(fromIdCard('11010119650512')).toBeNull()
    expect(fromIdCard('11010119650512341Y')).toBeNull()
  })
})

describe('ageTextOf', () => {
  it.each([
    [{ age: '35' }, '35岁'],
    [{ age: '', birthday: '2000-01-01' }, /^\d+岁$/],
    [{ age: '', birthday: '' }, ''],
  ])('%j → %s', (archive, text) => {
    if (typeof text === 'string') expect(ageTextOf(archive)).toBe(text)
    else expect(ageTextOf(archive)).toMatch(text)
  })
})
