// The totals under a stock document's table and in its printed sheet. Every sum is exact (the money
// module), and a line whose value is missing or no number adds nothing: a document the server wrote
// with a blank amount still prints, it just prints what it has.
import { formatAmount, isAmount, sum, toPlainText, type Amount } from '@/shell/utils/money'

type Line = Record<string, unknown>

/** The lines of a document; anything that is not a list reads as none. */
export const linesOf = (list: unknown): Line[] =>
  Array.isArray(list) ? list.filter((l): l is Line => typeof l === 'object' && l !== null) : []

const numbersOf = (lines: Line[], field: string): Amount[] =>
  lines.map((l) => l[field]).filter((v): v is Amount => isAmount(v))

/** The sum of one amount field of every line, in two decimals ("0.00" for none). */
export const amountTotal = (lines: Line[], field: string): string =>
  formatAmount(sum(numbersOf(lines, field)))

/** The sum of one count field of every line, as exact as the counts are ("12.5", "40"). */
export const countTotal = (lines: Line[], field: string): string => toPlainText(sum(numbersOf(lines, field)))

/** The record count of a sheet's total row: the number of lines, "--" when there are none. */
export const recordCount = (lines: Line[]): string => (lines.length ? String(lines.length) : '--')

/** A price or amount in two decimals, or `fallback` when the server sent none. */
export const money = (value: unknown, fallback = '0.00'): string => formatAmount(value, 2, fallback)

/** A price in two decimals followed by its unit: "12.50 / 盒" (`joint` between them). */
export const pricePerUnit = (value: unknown, unit: unknown, joint = ' / '): string =>
  `${money(value)}${joint}${typeof unit === 'string' ? unit : ''}`
