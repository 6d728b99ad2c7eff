// The line amounts of the stock document editors, exact: every product and quotient goes through the
// money module, so 12.5 × 3 ÷ 10 is 3.75 and never 3.7499999. The server recomputes the same rules from
// what it stores; the screen's figure is what the user sees while typing.

import {
  add,
  compare,
  divide,
  formatAmount,
  multiply,
  parseDecimal,
  round,
  toNumber,
  ZERO,
  type Decimal,
} from '@/shell/utils/money'

export interface PurchaseAmountLine {
  purchasePrice?: unknown
  num?: unknown
  purchaseUnit?: unknown
  minUnit?: unknown
  maxUnit?: unknown
  minConversion?: unknown
  maxConversion?: unknown
}

export interface OpeningAmountLine {
  purchasePrice?: unknown
  stockInMaxNum?: unknown
  stockInNum?: unknown
  stockInMinNum?: unknown
  minConversion?: unknown
  maxConversion?: unknown
}

// Places kept for a quotient before the amount is rounded to fen, so that rounding happens once.
const WORKING_PLACES = 8

/** A conversion factor; a missing, zero or unreadable one counts as 1. */
function conversion(value: unknown): Decimal {
  const d = parseDecimal(value)
  return d && d.units !== 0n ? d : { units: 1n, scale: 0 }
}

const sameUnit = (a: unknown, b: unknown): boolean =>
  typeof a === 'string' && a !== '' && typeof b === 'string' && a === b

/**
 * The amount of a purchase line in yuan, two decimals: price (always per pack unit) × count, divided by
 * minConversion when the line is bought in the minimum unit, multiplied by maxConversion when bought in
 * the big package. Anything that is not a positive amount (no price, a zero or negative count) is 0.
 */
export function purchaseLineAmount(line: PurchaseAmountLine): Decimal {
  const price = parseDecimal(line.purchasePrice)
  const count = parseDecimal(line.num)
  if (!price || !count) return round(ZERO, 2)
  let amount = multiply(price, count)
  if (sameUnit(line.purchaseUnit, line.minUnit)) {
    amount = divide(amount, conversion(line.minConversion), WORKING_PLACES)
  } else if (sameUnit(line.purchaseUnit, line.maxUnit)) {
    amount = multiply(amount, conversion(line.maxConversion))
  }
  const rounded = round(amount, 2)
  return compare(rounded, 0) > 0 ? rounded : round(ZERO, 2)
}

/** The purchase line amount as the number a line's totalPrice holds. */
export const purchaseLineTotal = (line: PurchaseAmountLine): number => toNumber(purchaseLineAmount(line))

const isSet = (value: unknown): boolean => value !== null && value !== undefined && value !== ''

/**
 * The amount of an opening-stock line: big packages × maxConversion × price + packs × price + minimum
 * units × price ÷ minConversion, each term only when its count is filled in; null when a filled count or
 * the price is not a number.
 */
export function openingLineAmount(line: OpeningAmountLine): Decimal | null {
  const counted = [line.stockInMaxNum, line.stockInNum, line.stockInMinNum].some(isSet)
  if (!counted) return round(ZERO, 2)
  const price = parseDecimal(line.purchasePrice)
  if (!price) return null
  let amount: Decimal = ZERO
  if (isSet(line.stockInMaxNum)) {
    const big = parseDecimal(line.stockInMaxNum)
    if (!big) return null
    amount = add(amount, multiply(multiply(big, conversion(line.maxConversion)), price))
  }
  if (isSet(line.stockInNum)) {
    const packs = parseDecimal(line.stockInNum)
    if (!packs) return null
    amount = add(amount, multiply(packs, price))
  }
  if (isSet(line.stockInMinNum)) {
    const least = parseDecimal(line.stockInMinNum)
    if (!least) return null
    amount = add(amount, divide(multiply(least, price), conversion(line.minConversion), WORKING_PLACES))
  }
  return round(amount, 2)
}

/** The opening-stock line amount as shown: two decimals, "0.00" when it is not a number. */
export const openingLineAmountText = (line: OpeningAmountLine): string =>
  formatAmount(openingLineAmount(line), 2, '0.00')

/** The sum of the lines' amounts, two decimals ("合计金额", the acceptance's ￥ figure). */
export function linesTotalText(lines: { totalPrice?: unknown }[]): string {
  let total: Decimal = ZERO
  for (const line of lines) {
    const d = parseDecimal(line.totalPrice)
    if (d) total = add(total, d)
  }
  return formatAmount(total, 2)
}
