import { describe, expect, it } from 'vitest'
import { expiryStyle, expiryTone } from './expiry'

// 2026-12-16 10:30 local time.
const now = new Date(2026, 11, 16, 10, 30)
const daysAhead = (n: number) => {
  const d = new Date(2026, 11, 16 + n)
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}

describe('expiryTone', () => {
  it.each([
    [daysAhead(0), 'expired'], // today's midnight has passed
    [daysAhead(-30), 'expired'],
    [daysAhead(1), 'within60'],
    [daysAhead(59), 'within60'],
    [daysAhead(60), 'within60'], // its midnight is before now + 60 days
    [daysAhead(61), 'within90'],
    [daysAhead(89), 'within90'],
    [daysAhead(91), 'plain'],
    ['2026-12-16 10:29:59', 'expired'],
    ['2026-12-16 10:30:01', 'within60'],
    ['', 'plain'],
    [null, 'plain'],
    ['not a date', 'plain'],
  ])('%s is %s', (endTime, tone) => {
    expect(expiryTone(endTime, now)).toBe(tone)
  })
})

describe('expiryStyle', () => {
  it('greys the expired and weights the two limits', () => {
    expect(expiryStyle(daysAhead(-1), now)).toEqual({ color: '#b1b3b8' })
    expect(expiryStyle(daysAhead(59), now)).toEqual({ color: '#f56c6c', fontWeight: '500' })
    expect(expiryStyle(daysAhead(89), now)).toEqual({ color: '#e6a23c', fontWeight: '500' })
    expect(expiryStyle(daysAhead(91), now)).toEqual({})
  })
})
