import moment from 'moment'

type DateInput = Date | string | number | null | undefined

export const pad2 = (n: number): string => String(n).padStart(2, '0')

/** "YYYY-MM-DD" from the local calendar fields. */
export function formatLocalDate(date: Date = new Date()): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`
}

/** The date of a "date time" text: everything before the first blank. */
export function getDatePart(text: string): string {
  const i = text.indexOf(' ')
  return i < 0 ? text : text.slice(0, i)
}

export function formatDate(value: DateInput): string {
  if (value === null || value === undefined || value === '') return ''
  return moment(value).format('YYYY-MM-DD')
}

function toValidDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null
  const d = value instanceof Date ? value : new Date(value)
  return Number.isNaN(d.getTime()) ? null : d
}

export function formatDateTime(value: DateInput = new Date()): string {
  const d = toValidDate(value)
  if (!d) return ''
  return `${formatLocalDate(d)} ${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`
}

/** Also takes a server field of unknown type: anything but a date, a text or a number shows nothing. */
export function formatDateTimeMinute(value: unknown): string {
  const d =
    value instanceof Date || typeof value === 'string' || typeof value === 'number'
      ? toValidDate(value)
      : null
  if (!d) return ''
  return `${formatLocalDate(d)} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`
}

/** Ages arrive as "35", "1岁2月", "3月5天" or "12天"; the largest unit present wins. */
export function formatAge(value: string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return ''
  const text = String(value)
  if (/^\d+$/.test(text)) return `${text}岁`
  const unit = (u: string) => {
    const m = text.match(new RegExp(`(\\d+)${u}`))
    return m ? Number(m[1]) : 0
  }
  const years = unit('岁')
  const months = unit('月')
  const days = unit('天')
  if (years >= 1) return `${years}岁`
  if (months >= 1) return `${months}月${days}天`
  return `${days}天`
}

// Texts are read as ISO 8601 ("YYYY-MM-DD", "YYYY-MM-DD HH:mm:ss"): anything else is invalid rather
// than left to the engine's own date parsing.
const toMoment = (v: DateInput) => (typeof v === 'string' ? moment(v, moment.ISO_8601) : moment(v))

/** Days from start to end counted inclusively; 1 for a missing or invalid date, never less than 1. */
export function countDays(start: DateInput, end: DateInput = new Date()): number {
  if (!start || !end) return 1
  const s = toMoment(start)
  const e = toMoment(end)
  if (!s.isValid() || !e.isValid()) return 1
  const days = e.startOf('day').diff(s.startOf('day'), 'days') + 1
  return Math.max(1, days)
}

export function toOptionalNumber(value: unknown): number | undefined {
  if (value === null || value === undefined) return undefined
  const n = Number(value)
  return Number.isNaN(n) ? undefined : n
}

export function toList<T = unknown>(value: unknown): T[] {
  if (Array.isArray(value)) return value as T[]
  if (value && typeof value === 'object' && Array.isArray((value as { list?: unknown }).list)) {
    return (value as { list: T[] }).list
  }
  return []
}

const endOfDay = (m: moment.Moment) => m.endOf('day').toDate()
const startOfDay = (m: moment.Moment) => m.startOf('day').toDate()

/** Date-range shortcuts of the range pickers; each value is computed when chosen. */
export const shortcuts: { text: string; value: () => [Date, Date] }[] = [
  { text: '今天', value: () => [startOfDay(moment()), endOfDay(moment())] },
  {
    text: '昨天',
    value: () => [startOfDay(moment().subtract(1, 'day')), endOfDay(moment().subtract(1, 'day'))],
  },
  { text: '最近三天', value: () => [startOfDay(moment().subtract(3, 'day')), endOfDay(moment())] },
  {
    text: '本周',
    value: () => {
      // Weeks run Monday to Sunday here, while moment's default locale starts them on Sunday.
      const today = moment()
      const monday = today.clone().subtract((today.day() + 6) % 7, 'day')
      return [startOfDay(monday), endOfDay(monday.clone().add(6, 'day'))]
    },
  },
  {
    text: '本月',
    value: () => [moment().startOf('month').toDate(), moment().endOf('month').toDate()],
  },
]

/** A text as it is, a number as text, anything else as "". */
export function toText(value: unknown): string {
  if (typeof value === 'string') return value
  if (typeof value === 'number') return String(value)
  return ''
}

/** The text of `value`, or "-" where it has none (the tables' empty cell). */
export const orDash = (value: unknown): string => toText(value) || '-'
