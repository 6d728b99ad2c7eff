import { afterEach, describe, expect, it } from 'vitest'
import { getInstitutionLevel, resolveLevelPrice } from './catalogue'

const row = {
  category: 1 as const,
  projectName: '血常规',
  price: 100,
  firstLevelPrice: 60,
  secondLevelPrice: 80,
}

afterEach(() => sessionStorage.clear())

describe('resolveLevelPrice', () => {
  it.each([
    ['the level price when set', row, 2, 80],
    ['price when the level price is missing', { ...row, secondLevelPrice: undefined }, 2, 100],
    ['price when the level price is 0', { ...row, secondLevelPrice: 0 }, 2, 100],
    ['price when the level price is empty text', { ...row, secondLevelPrice: '' }, 2, 100],
    ['price without a level', row, undefined, 100],
    ['the third level reads thirdLevelPrice', { ...row, thirdLevelPrice: '120.5' }, 3, '120.5'],
  ])('gives %s', (_name, record, level, expected) => {
    expect(resolveLevelPrice(record, level as 1 | 2 | 3 | undefined)).toBe(expected)
  })

  it('defaults to the level of the session', () => {
    sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 1, hospitalLevel: 2 }))
    expect(resolveLevelPrice(row)).toBe(80)
  })
})

describe('getInstitutionLevel', () => {
  const set = (user: unknown, shop: unknown) => {
    if (user !== undefined) sessionStorage.setItem('USER_INFO', JSON.stringify(user))
    if (shop !== undefined) sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(shop))
  }
  it.each([
    [
      'an invalid login level falls through to the institution',
      { hospitalLevel: 5 },
      { hospital_level: '3' },
      3,
    ],
    ['the login comes first', { hospitalLevel: 1 }, { hospitalLevel: 3 }, 1],
    [
      'hospital_level is read only when hospitalLevel is absent',
      { hospitalLevel: 0, hospital_level: 2 },
      {},
      undefined,
    ],
    ['nothing in the session gives none', undefined, undefined, undefined],
  ])('%s', (_name, user, shop, expected) => {
    set(user, shop)
    expect(getInstitutionLevel()).toBe(expected)
  })
})
