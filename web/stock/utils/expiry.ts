// Expiry colouring of the current-stock pages: a batch's expiry date against the present moment.

/** expired, within 60 days, within 90 days, or nothing to mark. */
export type ExpiryTone = 'expired' | 'within60' | 'within90' | 'plain'

const DAY_MS = 24 * 60 * 60 * 1000

/** The text colour of each marked tone (the legend's dots use the same). */
export const EXPIRY_COLORS: Record<Exclude<ExpiryTone, 'plain'>, string> = {
  expired: '#b1b3b8',
  within60: '#f56c6c',
  within90: '#e6a23c',
}

/**
 * The moment an expiry text names, in local time: "YYYY-MM-DD" is that day's midnight, so a batch
 * expiring today is already expired once the day has begun. null for no date or one that is not read.
 */
export function expiryMoment(endTime: unknown): number | null {
  if (typeof endTime !== 'string') return null
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(endTime.trim())
  if (!m) return null
  const [, y, mo, d, h, mi, s] = m
  const at = new Date(Number(y), Number(mo) - 1, Number(d), Number(h ?? 0), Number(mi ?? 0), Number(s ?? 0))
  return Number.isNaN(at.getTime()) ? null : at.getTime()
}

export function expiryTone(endTime: unknown, now: Date = new Date()): ExpiryTone {
  const at = expiryMoment(endTime)
  if (at === null) return 'plain'
  const t = now.getTime()
  if (at < t) return 'expired'
  if (at < t + 60 * DAY_MS) return 'within60'
  if (at < t + 90 * DAY_MS) return 'within90'
  return 'plain'
}

/** The style of an expiry cell: grey for expired, red and orange with weight 500 for the two limits. */
export function expiryStyle(endTime: unknown, now: Date = new Date()): Record<string, string> {
  const tone = expiryTone(endTime, now)
  if (tone === 'plain') return {}
  if (tone === 'expired') return { color: EXPIRY_COLORS.expired }
  return { color: EXPIRY_COLORS[tone], fontWeight: '500' }
}
