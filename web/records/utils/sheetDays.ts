// Day arithmetic, slots and texts of the temperature sheet.
import { TEMPERATURE_SLOTS, temperatureEventLabels } from '@/records/constants/temperature'
import { toText } from '@/shell/utils/format'
import type { ChartEvent } from '@/records/types'

const DAY_MS = 86_400_000

/** The "YYYY-MM-DD" part of a date or date-time text; "" when it has none. */
export function dayOf(value: unknown): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(toText(value).trim())
  return m ? `${m[1]}-${m[2]}-${m[3]}` : ''
}

/** A day as a whole-day number, so differences are calendar days whatever the time zone. */
export function dayNumber(day: string): number {
  const [y, m, d] = day.split('-').map(Number)
  return Date.UTC(y, m - 1, d) / DAY_MS
}

export function addDays(day: string, n: number): string {
  return new Date((dayNumber(day) + n) * DAY_MS).toISOString().slice(0, 10)
}

/** The hour of a date-time text ("YYYY-MM-DD HH:mm..."), or null. */
export function hourOf(value: unknown): number | null {
  const m = /\d{4}-\d{2}-\d{2}[ T](\d{1,2}):(\d{2})/.exec(toText(value))
  return m ? Number(m[1]) : null
}

/** A time belongs to the first slot whose hour is not below its hour, else to the last (22). */
export function slotOf(hour: number): number {
  return TEMPERATURE_SLOTS.find((s) => s >= hour) ?? TEMPERATURE_SLOTS[TEMPERATURE_SLOTS.length - 1]
}

export const slotIndex = (slot: number) =>
  TEMPERATURE_SLOTS.indexOf(slot as (typeof TEMPERATURE_SLOTS)[number])

/**
 * Post-operative day texts of the page's days: the latest operation 1 to 14 days before a day
 * gives its count; when the operation before it is also in range, both, as "3/10".
 */
export function computePostOpDays(dates: string[], events: ChartEvent[] | undefined): string[] {
  const operations = (events ?? [])
    .filter((e) => String(e.eventType) === '3' && dayOf(e.eventTime))
    .map((e) => dayNumber(dayOf(e.eventTime)))
    .sort((a, b) => a - b)
  const inRange = (d: number) => d >= 1 && d <= 14
  return dates.map((date) => {
    const day = dayNumber(date)
    const before = operations.filter((o) => o < day)
    if (!before.length) return ''
    const n = day - before[before.length - 1]
    if (!inRange(n)) return ''
    const prior = before.length > 1 ? day - before[before.length - 2] : 0
    return inRange(prior) ? `${n}/${prior}` : String(n)
  })
}

const DIGITS = ['零', '一', '二', '三', '四', '五', '六', '七', '八', '九']

/** 0 to 59 in words: 十, 十一, 二十, 二十三... (the tens without a leading 一). */
function numberWords(n: number): string {
  if (n < 10) return DIGITS[n]
  const tens = Math.floor(n / 10)
  return `${tens === 1 ? '' : DIGITS[tens]}十${n % 10 ? DIGITS[n % 10] : ''}`
}

/** 9:40 as 九时四十分, 8:00 as 八时. */
export function timeInWords(hour: number, minute: number): string {
  return `${numberWords(hour)}时${minute ? `${numberWords(minute)}分` : ''}`
}

/** The text an event shows on the sheet. */
export function formatEventText(event: ChartEvent): string {
  const type = toText(event.eventType ?? '')
  const remark = toText(event.remark ?? '')
  const label = temperatureEventLabels[type] ?? ''
  if (type === '9') return remark || '其他'
  if (type === '3') return remark || '手术'
  const m = /\d{4}-\d{2}-\d{2}[ T](\d{1,2}):(\d{2})/.exec(toText(event.eventTime ?? ''))
  if (m && label) return `${label}于${timeInWords(Number(m[1]), Number(m[2]))}`
  return label || remark
}

/**
 * The date row's labels: the admission day and a change of year show the whole date, the first
 * day and a change of month "MM-DD", every other day "DD".
 */
export function formatSheetDateLabels(dates: string[], admissionDate?: unknown): string[] {
  const admission = dayOf(admissionDate)
  return dates.map((date, i) => {
    const prev = i > 0 ? dates[i - 1] : ''
    if (date === admission || (prev && prev.slice(0, 4) !== date.slice(0, 4))) return date
    if (!prev || prev.slice(5, 7) !== date.slice(5, 7)) return date.slice(5)
    return date.slice(8)
  })
}
