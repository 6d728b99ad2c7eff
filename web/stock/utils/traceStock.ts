// What the trace-code stock dialog of a batch shows: the pieces each code still holds, which codes
// are listed, the heading and the footer's count in boxes and pieces.
import {
  add,
  compare,
  divide,
  multiply,
  parseDecimal,
  subtract,
  toNumber,
  toPlainText,
  ZERO,
  type Decimal,
} from '@/shell/utils/money'

/** One trace code of a batch still in stock, from the traceability records. */
export interface TraceStockEntry {
  traceCode?: string
  produceBatchNo?: string
  packageSpec?: string
  /** pieces in the package */
  prepnAmount?: unknown
  /** pieces sold */
  sellPieceNum?: unknown
  /** whole packages sold */
  sellBoxNum?: unknown
  /** piece unit */
  preparationsUnit?: string
  physicName?: string
  prepnSpec?: string
  productEntName?: string
  [field: string]: unknown
}

/** The stock row the dialog is opened for. */
export interface TraceStockRow {
  projectId?: unknown
  projectName?: string
  spec?: string
  enterprise?: string
  batchNo?: string
  split?: unknown
  minUnit?: string
  minConversion?: unknown
  [field: string]: unknown
}

/** A count as a decimal; anything not numeric counts as 0. */
const count = (v: unknown): Decimal => parseDecimal(typeof v === 'string' ? v.trim() : v) ?? ZERO

function remaining(entry: TraceStockEntry): Decimal {
  if (compare(count(entry.sellBoxNum), 1) >= 0) return ZERO
  const left = subtract(count(entry.prepnAmount), count(entry.sellPieceNum))
  return compare(left, 0) < 0 ? ZERO : left
}

/** The pieces a code still holds: 0 once a whole package is sold, else the package less the pieces sold. */
export const remainingPieces = (entry: TraceStockEntry): number => toNumber(remaining(entry))

/** More pieces sold than the package holds. */
export const isAbnormal = (entry: TraceStockEntry): boolean =>
  compare(count(entry.sellPieceNum), count(entry.prepnAmount)) > 0

/** The codes shown: those still holding pieces, and the abnormal ones. */
export const listedEntries = (entries: readonly TraceStockEntry[]): TraceStockEntry[] =>
  entries.filter((e) => compare(remaining(e), 0) > 0 || isAbnormal(e))

/** A number rounded to 4 decimals, without trailing zeros. */
export const shownNumber = (v: Decimal | number): string => {
  const text = toPlainText(divide(v, 1, 4))
  return text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text
}

/** The unit of a code's remaining pieces: its own piece unit, else the row's minUnit, else 粒. */
export const pieceUnit = (entry: TraceStockEntry, row: TraceStockRow): string =>
  entry.preparationsUnit || row.minUnit || '粒'

export interface TraceStockHeading {
  name: string
  /** 允许拆零销售 when the row's split is 1 */
  splitAllowed: boolean
  batchNo: string
}

/** projectName【spec】 enterprise and the batch number, each from the row, else from the first code. */
export function traceStockHeading(
  row: TraceStockRow,
  entries: readonly TraceStockEntry[],
): TraceStockHeading {
  const first = entries[0] ?? {}
  const name = row.projectName || first.physicName || ''
  const spec = row.spec || first.prepnSpec || ''
  const enterprise = row.enterprise || first.productEntName || ''
  return {
    name: `${name}【${spec}】 ${enterprise}`,
    splitAllowed: String(row.split) === '1',
    batchNo: row.batchNo || first.produceBatchNo || '-',
  }
}

export interface TraceStockFooter {
  boxes: string
  pieces: string
  unit: string
  codes: number
}

/**
 * The footer: the listed codes' remaining pieces summed and told as whole boxes of minConversion
 * pieces (1 when it is no number above 0) and the pieces left over.
 */
export function traceStockFooter(listed: readonly TraceStockEntry[], row: TraceStockRow): TraceStockFooter {
  const total = listed.reduce<Decimal>((s, e) => add(s, remaining(e)), ZERO)
  const conversion = count(row.minConversion)
  const per: Decimal = compare(conversion, 0) > 0 ? conversion : { units: 1n, scale: 0 }
  // divide rounds half up; whole boxes are the quotient rounded down.
  const rounded = divide(total, per, 0)
  const whole = compare(multiply(rounded, per), total) > 0 ? subtract(rounded, 1) : rounded
  const pieces = subtract(total, multiply(whole, per))
  return {
    boxes: shownNumber(whole),
    pieces: shownNumber(pieces),
    unit: row.minUnit || '粒',
    codes: listed.length,
  }
}
