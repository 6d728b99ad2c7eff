// The stock-in of an approved purchase order, apart from its dialogs: the line checks before booking,
// the lines as booked, the unsaved acceptance kept in the session, and the typing rules of the inputs.

import { getSessionItem, purchaseInboundDraftKey, setSessionItem } from '@/shell/session'
import type { PurchaseOrderLine } from '@/stock/types'
import type { Id } from '@/shell/types'
import { purchaseLineTotal } from '@/stock/utils/lineAmount'

const isEmpty = (value: unknown): boolean =>
  value === null || value === undefined || String(value).trim() === ''

export const isSplitLine = (line: PurchaseOrderLine): boolean => Number(line.split) === 1

/** The store is a Chinese-medicine one when its category (warehouseType) is "2". */
export const isChineseStore = (category: unknown): boolean => String(category ?? '') === '2'

/**
 * The first missing field of the lines, as "第N行，<field>不能为空", or null when all are filled.
 * `needsBatch` tells whether a line must carry batch and dates (western stock).
 */
export function firstMissingField(
  lines: PurchaseOrderLine[],
  needsBatch: (line: PurchaseOrderLine) => boolean,
): string | null {
  for (const [i, line] of lines.entries()) {
    const required: [string, unknown][] = [
      ['入库数量', line.stockInNum],
      ['采购单价', line.purchasePrice],
      ['售价', line.retailPrice],
    ]
    if (isSplitLine(line)) required.push(['拆零售价', line.splitPrice])
    if (needsBatch(line)) {
      required.push(['生产批号', line.batchNo], ['生产日期', line.startTime], ['有效日期', line.endTime])
    }
    const missing = required.find(([, value]) => isEmpty(value))
    if (missing) return `第${i + 1}行，${missing[0]}不能为空`
  }
  return null
}

/**
 * The line's amount from what was accepted: the purchase line rule on the stock-in count, which is
 * counted in the purchase unit shown beside it. The total the order was sent with is not kept: the count
 * and the price may have been changed here.
 */
export const acceptedLineTotal = (line: PurchaseOrderLine): number =>
  purchaseLineTotal({ ...line, num: line.stockInNum })

export type BookingLines = { lines: PurchaseOrderLine[] } | { refused: string }

/**
 * The lines as saveStockIn takes them: each with its drug, the unit of its stock-in count and its
 * recomputed amount. A line without a drug id cannot be booked (its own id is a line id, not a drug).
 */
export function bookingLines(lines: PurchaseOrderLine[]): BookingLines {
  const booked: PurchaseOrderLine[] = []
  for (const [i, line] of lines.entries()) {
    if (isEmpty(line.projectId)) return { refused: `第${i + 1}行，项目不能为空` }
    booked.push({
      ...line,
      stockInUnit: stockInUnitOf(line),
      totalPrice: acceptedLineTotal(line),
    })
  }
  return { lines: booked }
}

/** The unit the stock-in count is in: the purchase unit, else the pack unit. */
export const stockInUnitOf = (line: PurchaseOrderLine): string => line.purchaseUnit || line.unit || ''

// --- the unsaved acceptance ------------------------------------------------------------------

export interface DraftEntry {
  stockInNum?: unknown
  purchasePrice?: unknown
  retailPrice?: unknown
  splitPrice?: unknown
  batchNo?: unknown
  /** the line's startTime */
  produceDate?: unknown
  /** the line's endTime */
  validEndDate?: unknown
  remark?: unknown
  checkResult?: unknown
}

const DRAFT_FIELDS: [keyof DraftEntry, keyof PurchaseOrderLine][] = [
  ['stockInNum', 'stockInNum'],
  ['purchasePrice', 'purchasePrice'],
  ['retailPrice', 'retailPrice'],
  ['splitPrice', 'splitPrice'],
  ['batchNo', 'batchNo'],
  ['produceDate', 'startTime'],
  ['validEndDate', 'endTime'],
  ['remark', 'remark'],
  ['checkResult', 'checkResult'],
]

/** Keeps what was typed on the lines for this window; false when the storage refuses it. */
export function saveAcceptanceDraft(orderId: Id, lines: PurchaseOrderLine[]): boolean {
  const draft: Record<string, DraftEntry> = {}
  for (const line of lines) {
    if (isEmpty(line.id)) continue
    const entry: DraftEntry = {}
    for (const [key, field] of DRAFT_FIELDS) entry[key] = line[field]
    draft[String(line.id)] = entry
  }
  try {
    setSessionItem(purchaseInboundDraftKey(orderId), draft)
    return true
  } catch {
    return false
  }
}

export function deleteAcceptanceDraft(orderId: Id): void {
  try {
    sessionStorage.removeItem(purchaseInboundDraftKey(orderId))
  } catch {
    // Storage that cannot be reached holds no draft either.
  }
}

/**
 * The lines with the stored draft laid over them: every filled draft value replaces the line's field.
 * A draft that cannot be read is deleted; without one the lines come back as they are.
 */
export function applyAcceptanceDraft(orderId: Id, lines: PurchaseOrderLine[]): PurchaseOrderLine[] {
  let stored: unknown
  try {
    stored = getSessionItem<unknown>(purchaseInboundDraftKey(orderId))
  } catch {
    return lines
  }
  if (stored === null) return lines
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) {
    deleteAcceptanceDraft(orderId)
    return lines
  }
  const draft = stored as Record<string, unknown>
  return lines.map((line) => {
    const entry = isEmpty(line.id) ? undefined : draft[String(line.id)]
    if (!entry || typeof entry !== 'object') return line
    const next: PurchaseOrderLine = { ...line }
    for (const [key, field] of DRAFT_FIELDS) {
      const value = (entry as DraftEntry)[key]
      if (!isEmpty(value)) next[field] = value
    }
    return next
  })
}

/** Fields typed in the acceptance that survive a reload of the lines after a trace-code pull. */
const TYPED_FIELDS = [
  'stockInNum',
  'purchasePrice',
  'retailPrice',
  'splitPrice',
  'remark',
  'checkResult',
] as const
const TYPED_WHEN_FILLED = ['batchNo', 'startTime', 'endTime'] as const

/** The reloaded lines with what the user had typed on the same lines kept. */
export function keepTypedValues(fresh: PurchaseOrderLine[], typed: PurchaseOrderLine[]): PurchaseOrderLine[] {
  const byId = new Map(typed.filter((l) => !isEmpty(l.id)).map((l) => [String(l.id), l]))
  return fresh.map((line) => {
    const before = isEmpty(line.id) ? undefined : byId.get(String(line.id))
    if (!before) return line
    const next: Record<string, unknown> = { ...line }
    for (const field of TYPED_FIELDS) next[field] = before[field]
    for (const field of TYPED_WHEN_FILLED) if (!isEmpty(before[field])) next[field] = before[field]
    return next as PurchaseOrderLine
  })
}

// --- typing rules of the number inputs --------------------------------------------------------

/** Keeps the digits only. */
export const digitsOnly = (text: string): string => text.replace(/\D/g, '')

/** Keeps digits and the first decimal point, with at most `places` decimals when given. */
export function decimalInput(text: string, places?: number): string {
  const cleaned = text.replace(/[^\d.]/g, '')
  const dot = cleaned.indexOf('.')
  if (dot < 0) return cleaned
  const whole = cleaned.slice(0, dot)
  let fraction = cleaned.slice(dot + 1).replace(/\./g, '')
  if (places !== undefined) fraction = fraction.slice(0, places)
  return `${whole}.${fraction}`
}

/** "包装规格": purchase unit, minConversion and minUnit run together when all three are set. */
export function packageSpecText(line: PurchaseOrderLine): string {
  const unit = line.purchaseUnit ?? ''
  if (unit && !isEmpty(line.minConversion) && line.minUnit)
    return `${unit}${String(line.minConversion)}${line.minUnit}`
  return unit
}
