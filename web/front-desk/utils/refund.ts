// The refund dialog's rules, free of the screen: the working copy of a bill's lines, the quantity
// check, the amounts, and which trace codes go back with each line.
import {
  compare,
  formatAmount,
  multiply,
  parseDecimal,
  round,
  subtract,
  sum,
  toPlainText,
  ZERO,
} from '@/shell/utils/money'
import type { Decimal } from '@/shell/utils/money'
import type { ChargeItem } from '@/front-desk/types'
import type { RefundEntry } from '@/front-desk/api/refund'
import { isReturned } from '@/front-desk/components/trace/traceCodes'

export const BELOW_ZERO = '退款数量需要大于0'
export const ABOVE_REFUNDABLE = '退款数量不能大于可退数量'
/** A confirm with no quantity at all: nothing may be revoked nor booked for it. */
export const NOTHING_TO_REFUND = '请输入退款数量'

/** A line waiting for the refund of what the pharmacy took back. */
export const REFUND_REQUESTED = 8

/** One line of the dialog: the bill's line, the quantity to give back now and the codes chosen for it. */
export interface RefundLine extends ChargeItem {
  /** the quantity to refund now, as typed; '' while none is entered */
  amount: number | string
  /** the codes chosen to come back, as plain texts */
  traceCodes: string[]
  /** the quantity is fixed: a line of status 8, or one that may not be refunded by hand */
  locked: boolean
}

const decimalOr = (value: unknown, fallback: Decimal = ZERO): Decimal => parseDecimal(value) ?? fallback

/**
 * A deep copy of plain data. Not structuredClone: the lines usually come in as the page's reactive
 * proxies, which it refuses to clone.
 */
export const copyOf = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T

export const isSplitLine = (line: ChargeItem) => Number(line.split) === 1

/**
 * A fresh copy of the bill's lines. A line in status 8 opens with its requested quantity as the
 * amount (the server answers it as `refundNum`) and nothing counted as refunded yet; its quantity
 * cannot be changed. Lines not yet paid (0) and split lines cannot be typed into either.
 */
export function openRefundLines(items: ChargeItem[]): RefundLine[] {
  return items.map((item) => {
    const copy = copyOf(item)
    const requested = Number(copy.status) === REFUND_REQUESTED
    const amount = requested ? Number(copy.refundNum ?? 0) || '' : ''
    if (requested) copy.refundNum = 0
    return {
      ...copy,
      amount,
      traceCodes: [],
      locked: requested || Number(copy.status) === 0 || isSplitLine(copy),
    }
  })
}

/** 可退数: what is left of the line, its quantity less what was refunded. */
export const refundableOf = (line: ChargeItem): Decimal =>
  subtract(decimalOr(line.num), decimalOr(line.refundNum))

/** The message a typed quantity is refused with, or null when it may stand. */
export function amountProblem(line: ChargeItem, value: unknown): string | null {
  const d = parseDecimal(value)
  if (d === null) return null
  if (compare(d, 0) < 0) return BELOW_ZERO
  if (compare(d, refundableOf(line)) > 0) return ABOVE_REFUNDABLE
  return null
}

const amountOf = (line: RefundLine): Decimal => decimalOr(line.amount)
const hasAmount = (line: RefundLine) => compare(amountOf(line), 0) > 0

/** 订单金额: what the line was paid in all, two decimals. */
export const orderAmount = (line: ChargeItem): string =>
  formatAmount(round(multiply(decimalOr(line.paymentPrice), decimalOr(line.num)), 2))

/** 退款: the sum over the lines of the quantity given back × what one unit was paid, two decimals. */
export const refundTotal = (lines: RefundLine[]): string =>
  formatAmount(
    round(sum(lines.filter(hasAmount).map((l) => multiply(amountOf(l), decimalOr(l.paymentPrice)))), 2),
  )

/**
 * The codes that come back with the line: the ones chosen when any were; without a choice, the
 * line's codes not yet returned only when its whole remaining quantity goes back. A part given
 * back without a choice returns no code, since which boxes came back is not known.
 */
export function codesToReturn(line: RefundLine): string[] {
  if (line.traceCodes.length > 0) return [...line.traceCodes]
  if (!hasAmount(line) || compare(amountOf(line), refundableOf(line)) !== 0) return []
  return (line.traceCodeList ?? []).filter((c) => !isReturned(c)).map((c) => c.traceCode)
}

/** The refund list: one entry per line with a quantity; empty when nothing is to be refunded. */
export function refundEntries(lines: RefundLine[]): RefundEntry[] {
  return lines.filter(hasAmount).map((line) => ({
    id: line.id ?? '',
    refundNum: Number(toPlainText(amountOf(line))),
    refundPrice: line.paymentPrice ?? null,
    traceCodeList: codesToReturn(line).map((traceCode) => ({ traceCode })),
  }))
}

/**
 * "全退": every line that may be refunded takes its whole remaining quantity. Locked lines keep
 * what they hold; the codes chosen for a line no longer describe the quantity and are dropped.
 */
export function refundAll(lines: RefundLine[]): void {
  for (const line of lines) {
    if (line.locked) continue
    const left = refundableOf(line)
    line.amount = compare(left, 0) > 0 ? toPlainText(left) : ''
    line.traceCodes = []
  }
}

/** The codes chosen in the picker become the line's, and its quantity their number (empty for none). */
export function chooseCodes(line: RefundLine, codes: string[]): void {
  line.traceCodes = [...codes]
  line.amount = codes.length > 0 ? codes.length : ''
}

/**
 * A quantity typed by hand: a refused one empties the input and is answered with its message; a
 * text still being typed stays as it is. Chosen codes beyond the new quantity would mark more boxes
 * returned than come back, so the choice is dropped then.
 */
export function typeAmount(line: RefundLine, value: string | number): string | null {
  const problem = amountProblem(line, value)
  line.amount = problem ? '' : value
  if (compare(line.traceCodes.length, amountOf(line)) > 0) line.traceCodes = []
  return problem
}
