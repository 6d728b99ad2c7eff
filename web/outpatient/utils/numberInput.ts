// Parsers and formatters of the numeric inputs of the doctor station (counts, doses, days). Each
// takes the input's text and gives text; an empty or missing input gives "".
import { toText } from '@/shell/utils/format'
import { parseDecimal, round, toPlainText } from '@/shell/utils/money'

type Input = string | number | null | undefined

/** What a whole-number input keeps while typing: the part before the first point, digits only. */
export function integerParser(value: Input): string {
  return toText(value).split('.')[0]!.replace(/\D/g, '')
}

/** A whole-number input's display: a number rounded up ("2.1" shows 3); anything else unchanged. */
export function integerFormatter(value: Input): string {
  const text = toText(value)
  if (text.trim() === '') return ''
  const n = Number(text)
  return Number.isFinite(n) ? String(Math.ceil(n)) : text
}

/** What a decimal input keeps while typing: digits and the first point, at most four decimals. */
export function decimalParser(value: Input): string {
  const text = toText(value).replace(/[^\d.]/g, '')
  const point = text.indexOf('.')
  if (point < 0) return text
  return `${text.slice(0, point)}.${text
    .slice(point + 1)
    .replace(/\./g, '')
    .slice(0, 4)}`
}

/**
 * A decimal input's display: a number with at most four decimals and no trailing zeros ("1.50000"
 * shows 1.5); a text ending in "." stays, so the point can still be typed; anything else unchanged.
 */
export function decimalFormatter(value: Input): string {
  const text = toText(value)
  if (text.trim() === '' || text.endsWith('.')) return text
  const d = parseDecimal(text)
  return d ? toPlainText(round(d, 4)) : text
}
