import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  countDays,
  formatAge,
  formatDate,
  formatDateTime,
  formatDateTimeMinute,
  formatLocalDate,
  getDatePart,
  pad2,
  shortcuts,
  toList,
  toOptionalNumber,
} from '@/shell/utils/format'
import { clickThrottle } from '@/shell/utils/clickThrottle'

afterEach(() => vi.useRealTimers())

describe('formatAge', () => {
  it.each([
    ['35', '35岁'],
    ['1岁2月', '1岁'],
    ['3月5天', '3月5天'],
    ['3月', '3月0天'],
    ['12天', '12天'],
    [0, '0岁'],
    [null, ''],
    ['', ''],
  ])('%s → %s', (input, expected) => expect(formatAge(input)).toBe(expected))
})

describe('countDays', () => {
  it.each([
    ['2024-05-01', '2024-05-01', 1],
    ['2024-05-03', '2024-05-01', 1],
    ['2024-02-28', '2024-03-01', 3],
    ['2023-02-28', '2023-03-01', 2],
    ['2024-05-01 23:59:00', '2024-05-02 00:01:00', 2],
    ['', '2024-05-01', 1],
    ['not a date', '2024-05-01', 1],
  ])('%s to %s → %i', (start, end, expected) => expect(countDays(start, end)).toBe(expected))
})

describe('date formatters', () => {
  const d = new Date(2024, 0, 5, 7, 8, 9)
  it.each([
    [pad2(3), '03'],
    [pad2(12), '12'],
    [formatLocalDate(d), '2024-01-05'],
    [formatDate(d), '2024-01-05'],
    [formatDate(''), ''],
    [formatDateTime(d), '2024-01-05 07:08:09'],
    [formatDateTime('garbage'), ''],
    [formatDateTimeMinute(d), '2024-01-05 07:08'],
    [formatDateTimeMinute(null), ''],
    [getDatePart('2024-01-05 07:08:09'), '2024-01-05'],
    [getDatePart('2024-01-05'), '2024-01-05'],
  ])('%s = %s', (actual, expected) => expect(actual).toBe(expected))
})

describe('normalisers', () => {
  it.each([
    ['', 0],
    ['abc', undefined],
    ['12', 12],
    [null, undefined],
    [undefined, undefined],
  ])('toOptionalNumber(%j) → %j', (input, expected) => expect(toOptionalNumber(input)).toBe(expected))

  it.each([
    [
      [1, 2],
      [1, 2],
    ],
    [{ list: [3], total: 1 }, [3]],
    [{ list: 'x' }, []],
    [null, []],
  ])('toList(%j) → %j', (input, expected) => expect(toList(input)).toEqual(expected))
})

describe('date-range shortcuts', () => {
  const range = (text: string) => shortcuts.find((s) => s.text === text)!.value()
  const fmt = (d: Date) => `${formatDateTime(d)}.${String(d.getMilliseconds()).padStart(3, '0')}`

  it.each([
    // Wednesday 15 May 2024
    ['2024-05-15T10:00:00', '今天', '2024-05-15 00:00:00.000', '2024-05-15 23:59:59.999'],
    ['2024-05-15T10:00:00', '昨天', '2024-05-14 00:00:00.000', '2024-05-14 23:59:59.999'],
    ['2024-05-15T10:00:00', '最近三天', '2024-05-12 00:00:00.000', '2024-05-15 23:59:59.999'],
    ['2024-05-15T10:00:00', '本周', '2024-05-13 00:00:00.000', '2024-05-19 23:59:59.999'],
    // Sunday 19 May 2024: the week is the Monday six days before to this Sunday
    ['2024-05-19T10:00:00', '本周', '2024-05-13 00:00:00.000', '2024-05-19 23:59:59.999'],
    ['2024-02-10T10:00:00', '本月', '2024-02-01 00:00:00.000', '2024-02-29 23:59:59.999'],
  ])('on %s "%s" is %s … %s', (now, text, from, to) => {
    vi.useFakeTimers({ now: new Date(now) })
    const [a, b] = range(text)
    expect([fmt(a), fmt(b)]).toEqual([from, to])
  })
})

describe('clickThrottle', () => {
  it('lets one click through per 2 seconds, shared by every caller', () => {
    vi.useFakeTimers({ now: 1_000_000 })
    const callerA = () => clickThrottle()
    const callerB = () => clickThrottle()
    expect(callerA()).toBe(true)
    vi.advanceTimersByTime(1999)
    expect(callerB()).toBe(false)
    vi.advanceTimersByTime(1)
    expect(callerB()).toBe(true)
    expect(clickThrottle(0)).toBe(true)
  })
})
