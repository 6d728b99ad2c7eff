import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { parseIdCard } from '@/front-desk/utils/idCard'
import { calcExactAge, patientAge } from '@/shell/utils/age'
import { nationList } from '@/front-desk/constants/nation'

const today = (text: string) => vi.setSystemTime(new Date(`${text}T10:00:00`))

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('calcExactAge', () => {
  it.each([
    // today, birthday: every text shape
    ['2026-12-15', '2020-10-05', '6岁2月10天'],
    ['2026-12-15', '2020-12-15', '6岁'],
    ['2026-12-15', '2020-10-15', '6岁2月'],
    ['2026-12-15', '2020-12-05', '6岁10天'],
    ['2026-12-15', '2026-09-05', '3月 10天'],
    ['2026-12-15', '2026-09-15', '3月'],
    ['2026-12-15', '2026-12-05', '10天'],
    ['2026-12-15', '2026-12-15', ''],
    ['2026-12-15', '2025-12-15', '1岁'],
    // borrowed days come from the length of the current month (30 in April, 29 in a leap February)
    ['2026-03-01', '2026-01-31', '1月 1天'],
    ['2026-04-10', '2026-03-20', '20天'],
    ['2026-05-10', '2026-03-20', '1月 21天'],
    ['2024-02-10', '2024-01-20', '19天'],
    ['2023-02-10', '2023-01-20', '18天'],
    // borrowing a month from a month count of 0 takes a year
    ['2026-12-10', '2025-12-20', '11月 21天'],
    ['2026-01-10', '2020-01-20', '5岁11月21天'],
  ])('on %s a birthday of %s reads %j', (now, birthday, text) => {
    today(now)
    expect(calcExactAge(birthday)).toBe(text)
  })

  it.each(['', null, undefined, 'not a date', '2027-01-01'])('%j gives an empty text', (birthday) => {
    today('2026-12-15')
    expect(calcExactAge(birthday)).toBe('')
  })
})

describe('parseIdCard', () => {
  it.each([
    // 18 characters: birthday from 7-14, sex from the 17th, exact age
    ['110101199003071234', '2026-12-15', { birthday: '1990-03-07', age: '36岁9月8天', gender: 1 }],
    ['11010120200101002X', '2026-12-15', { birthday: '2020-01-01', age: '6岁11月14天', gender: 2 }],
    // 15 characters: "19" + yy, sex from the 15th, whole years
    ['110101900101123', '2026-12-15', { birthday: '1990-01-01', age: '36岁', gender: 1 }],
    ['110101900101122', '2026-01-01', { birthday: '1990-01-01', age: '36岁', gender: 2 }],
    ['110101901216122', '2026-12-15', { birthday: '1990-12-16', age: '35岁', gender: 2 }],
  ])('%s on %s', (id, now, info) => {
    today(now)
    expect(parseIdCard(id)).toEqual(info)
  })

  it.each(['', '1101011990030712', null])('%j is not read', (id) => {
    expect(parseIdCard(id)).toEqual({ birthday: '', age: '' })
  })
})

describe('patientAge', () => {
  it.each([
    ['the stored text stands', { age: '3月5天', birthday: '1990-03-07' }, '3月5天'],
    ['a stored number stands', { age: 46, birthday: '1990-03-07' }, '46'],
    ['an empty text gives the birthday’s age', { age: '', birthday: '1990-03-07' }, '36岁1月10天'],
    [
      'so does a missing one, a time of day after the date too',
      { birthday: '1990-03-07 00:00:00' },
      '36岁1月10天',
    ],
    ['nothing without either', { age: ' ' }, ''],
    ['nothing without a patient', null, ''],
  ])('%s', (_, patient, want) => {
    today('2026-04-17')
    expect(patientAge(patient)).toBe(want)
  })
})

describe('nationList', () => {
  it('holds the 56 groups in code order, with the old names at 36 and 46', () => {
    expect(nationList).toHaveLength(56)
    expect(nationList[0]).toEqual({ id: '01', name: '汉族' })
    expect(nationList.find((n) => n.id === '36')!.name).toBe('毛难族')
    expect(nationList.find((n) => n.id === '46')!.name).toBe('崩龙族')
    expect(nationList[55]).toEqual({ id: '56', name: '基诺族' })
    expect(new Set(nationList.map((n) => n.name)).size).toBe(56)
  })
})
