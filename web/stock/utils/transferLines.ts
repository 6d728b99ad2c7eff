// The transfer editor's line rules, pure: the line amount and the order total (exact, through the
// money module), the piece count a line's trace codes are capped by, which line a picked or scanned
// batch is, and the count check before a save. The server recomputes amounts from the batch's price.

import {
  add,
  divide,
  formatAmount,
  multiply,
  parseDecimal,
  round,
  toNumber,
  ZERO,
  type Decimal,
} from '@/shell/utils/money'
import type { TransferLine } from '@/stock/types'

/** A count that takes part: filled in and not zero. */
function counted(value: unknown): Decimal | null {
  if (value === null || value === undefined || value === '') return null
  const d = parseDecimal(value)
  return d && d.units !== 0n ? d : null
}

function conversion(value: unknown): Decimal {
  const d = parseDecimal(value)
  return d && d.units !== 0n ? d : { units: 1n, scale: 0 }
}

/**
 * The amount of a line: maxNum × maxConversion × price + num × price + minNum × (price ÷ minConversion
 * rounded to two decimals), each term only when its count is filled in and not zero; the price is the
 * line's purchasePrice (0 when empty).
 */
export function transferLineAmount(line: TransferLine): Decimal {
  const price = parseDecimal(line.purchasePrice) ?? ZERO
  let amount: Decimal = ZERO
  const big = counted(line.maxNum)
  if (big) amount = add(amount, multiply(multiply(big, conversion(line.maxConversion)), price))
  const packs = counted(line.num)
  if (packs) amount = add(amount, multiply(packs, price))
  const least = counted(line.minNum)
  if (least) amount = add(amount, multiply(least, divide(price, conversion(line.minConversion), 2)))
  return round(amount, 2)
}

/** The line amount as the number a line's totalPrice holds. */
export const transferLineTotal = (line: TransferLine): number => toNumber(transferLineAmount(line))

/** "合计金额": the lines' amounts summed, rounded to two decimals after each addition. */
export function transferOrderTotal(lines: TransferLine[]): string {
  if (!lines.length) return '0'
  let total: Decimal = ZERO
  for (const line of lines) total = round(add(total, transferLineAmount(line)), 2)
  return formatAmount(total, 2)
}

const whole = (value: unknown): number => {
  const d = counted(value)
  return d ? toNumber(d) : 0
}

/**
 * The number of packages (trace codes) a line moves: num, plus maxNum × maxConversion when the line
 * has a maxUnit and a maxNum, plus 1 when it has a minUnit and a minNum.
 */
export function pieceCount(line: TransferLine): number {
  let pieces = whole(line.num)
  if (line.maxUnit && whole(line.maxNum))
    pieces += whole(line.maxNum) * toNumber(conversion(line.maxConversion))
  if (line.minUnit && whole(line.minNum)) pieces += 1
  return pieces
}

const present = (v: unknown): boolean => v !== null && v !== undefined && v !== ''

/**
 * The index of the line that is the same batch as the row: the same inventoryId when both have one,
 * otherwise the same projectId and batchNo (compared as text when `asText`, as the warehouse page
 * does); -1 for none.
 */
export function sameBatchIndex(lines: TransferLine[], row: TransferLine, asText = false): number {
  return lines.findIndex((l) => {
    if (present(l.inventoryId) && present(row.inventoryId))
      return String(l.inventoryId) === String(row.inventoryId)
    if (asText)
      return (
        String(l.projectId ?? '') === String(row.projectId ?? '') &&
        String(l.batchNo ?? '') === String(row.batchNo ?? '')
      )
    return l.projectId === row.projectId && l.batchNo === row.batchNo
  })
}

const CHINESE_MEDICINE_TYPES = ['CHINESE_MEDICINE_DECOCTION_PIECES', 'TRADITIONAL_CHINESE_MEDICINE_FORMULA']

/**
 * Whether a line's packages carry trace codes: isChineseMedicine 0 on a stored line; a stock row
 * without that flag tells it by its project type (herbs and formula granules carry none).
 */
export function carriesTraceCodes(line: TransferLine): boolean {
  if (present(line.isChineseMedicine)) return Number(line.isChineseMedicine) === 0
  return !CHINESE_MEDICINE_TYPES.includes(String(line.projectType ?? ''))
}

/** A scanned batch already on the order: one more big package, else pack, else minimum unit. */
export function addOnePackage(line: TransferLine): void {
  const more = (v: unknown) => whole(v) + 1
  if (line.maxUnit) line.maxNum = more(line.maxNum)
  else if (line.unit) line.num = more(line.num)
  else if (line.minUnit) line.minNum = more(line.minNum)
}

/** A picked stock row as a new line: a copy, its inventoryId from its id when missing. */
export function lineOfRow(row: TransferLine): TransferLine {
  const line: TransferLine = { ...row }
  if (!present(line.inventoryId)) line.inventoryId = line.id
  return line
}

export type AddResult = 'added' | 'counted' | 'exists'

/**
 * Puts a picked row on the order: a new line at the top; the same batch again counts one more
 * package when picked as a code, and is refused ("exists") when picked by hand.
 */
export function addRow(lines: TransferLine[], row: TransferLine, asCode: boolean, asText = false): AddResult {
  const line = lineOfRow(row)
  const at = sameBatchIndex(lines, line, asText)
  if (at < 0) {
    lines.unshift(line)
    return 'added'
  }
  if (!asCode) return 'exists'
  addOnePackage(lines[at])
  return 'counted'
}

/** The message of the first line without any count ("第2行，调拨数量不能为空"), or null. */
export function missingCount(lines: TransferLine[]): string | null {
  const at = lines.findIndex((l) => !counted(l.maxNum) && !counted(l.num) && !counted(l.minNum))
  return at < 0 ? null : `第${at + 1}行，调拨数量不能为空`
}
