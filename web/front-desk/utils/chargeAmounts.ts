// The cashier's amounts, all in exact decimals: line amounts, the ticked total, the discount (折扣)
// and the reduction (优惠), the payable (应收) and the change (找零). The reduction is weighed against
// the discounted total, not the undiscounted one, so the payable can never go below zero.
import {
  compare,
  divide,
  formatAmount,
  multiply,
  parseDecimal,
  round,
  subtract,
  sum,
  ZERO,
  type Decimal,
} from '@/shell/utils/money'
import { ChargeGroupType } from '@/front-desk/constants/charge'
import type { ChargeGroup, ChargeItem } from '@/front-desk/types'

const decimalOr = (value: unknown, fallback: Decimal = ZERO): Decimal => parseDecimal(value) ?? fallback

/** The key a line is ticked by: its id once saved, its client key before. */
export const lineKey = (line: ChargeItem): string => String(line.id ?? line.vId ?? '')

export const isDeskHerbs = (group: Pick<ChargeGroup, 'type'>): boolean =>
  Number(group.type) === ChargeGroupType.DESK_HERB

/** The group's dose count (剂数), at least 1. */
export function doseCountOf(group: Pick<ChargeGroup, 'usageInfo'>): number {
  const n = Number(group.usageInfo?.doseCount)
  return Number.isFinite(n) && n >= 1 ? n : 1
}

/**
 * The line's amount: quantity × price to two decimals, and for the desk's herbs that again × the
 * dose count. A line without a number for either counts 0.00.
 */
export function lineAmount(line: ChargeItem, group: Pick<ChargeGroup, 'type' | 'usageInfo'>): string {
  const once = round(multiply(decimalOr(line.num), decimalOr(line.price)), 2)
  return formatAmount(isDeskHerbs(group) ? round(multiply(once, doseCountOf(group)), 2) : once)
}

/** The sum of the ticked lines' amounts, two decimals. */
export function tickedTotal(groups: ChargeGroup[], ticked: ReadonlySet<string>): string {
  const amounts = groups.flatMap((g) =>
    g.projectList.filter((l) => ticked.has(lineKey(l))).map((l) => decimalOr(l.countPrice)),
  )
  return formatAmount(sum(amounts))
}

/** A number as it is typed: digits and one point, with at most `places` decimals after it. */
function typedDecimal(text: string, places: number): string {
  const kept = text.replace(/[^\d.]/g, '')
  const dot = kept.indexOf('.')
  if (dot < 0) return kept
  return `${kept.slice(0, dot)}.${kept
    .slice(dot + 1)
    .replace(/\./g, '')
    .slice(0, places)}`
}

/** The discount as it is typed: digits with at most one decimal. */
export const typedDiscount = (text: string): string => typedDecimal(text, 1)

/** A money input as it is typed: digits with at most two decimals. */
export const typedMoney = (text: string): string => typedDecimal(text, 2)

/**
 * The reduction (优惠) as it is typed: a money input that keeps a leading minus sign, so that a
 * value below 0 reaches the check on entry (warned and emptied) instead of becoming its opposite.
 */
export const typedReduction = (text: string): string =>
  (text.trimStart().startsWith('-') ? '-' : '') + typedMoney(text)

/** The discount once entered: "" for no number or 0 and below, "10" above 10. */
export function enteredDiscount(text: string): string {
  const d = parseDecimal(text)
  if (!d || compare(d, 0) <= 0) return ''
  if (compare(d, 10) > 0) return '10'
  return text.trim()
}

/** total × discount / 10 to two decimals; the total itself without a discount. */
export function discountedTotal(total: unknown, discount: unknown): Decimal {
  const base = decimalOr(total)
  const d = parseDecimal(discount)
  if (!d || compare(d, 0) <= 0) return round(base, 2)
  return divide(multiply(base, d), 10, 2)
}

/** Whether the reduction fits: empty, or between 0 and the discounted total. */
export function reductionFits(total: unknown, discount: unknown, reduction: unknown): boolean {
  if (reduction === '' || reduction === null || reduction === undefined) return true
  const r = parseDecimal(reduction)
  if (!r) return false
  return compare(r, 0) >= 0 && compare(r, discountedTotal(total, discount)) <= 0
}

/** 应收: the discounted total less the reduction, two decimals, never below 0.00. */
export function payableAmount(total: unknown, discount: unknown, reduction: unknown): string {
  const due = subtract(discountedTotal(total, discount), decimalOr(reduction))
  return formatAmount(compare(due, 0) < 0 ? ZERO : due)
}

/** 找零: prepaid − payable, two decimals; 0.00 without a prepaid amount. */
export function changeAmount(prepaid: unknown, payable: unknown): string {
  const p = parseDecimal(prepaid)
  if (!p) return '0.00'
  return formatAmount(subtract(p, decimalOr(payable)))
}

/** Whether `amount` is above `limit` (both read as decimals; no number counts 0). */
export const exceeds = (amount: unknown, limit: unknown): boolean =>
  compare(decimalOr(amount), decimalOr(limit)) > 0
