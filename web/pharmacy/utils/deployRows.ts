// The rows of the scan-deploy dialog and the rules of its scan box, kept free of widgets so that
// they can be checked on their own. A row is one execution to prepare: the batch the server picked
// for it, the packages it takes (as many codes to scan) and the drug record's units.
import { toText } from '@/shell/utils/format'
import { TRACE_CODE_MIN_LENGTH } from '@/shell/composables/drugSearchRules'
import { formatAmount, multiply, parseDecimal, sum, ZERO, type Decimal } from '@/shell/utils/money'
import {
  BARCODE_MIN_LENGTH,
  CODE_WORD,
  TRACE_CODE_MAX_LENGTH,
  type ScanMode,
} from '@/pharmacy/constants/pharmacyStation'
import type { StationOrderRow } from '@/pharmacy/utils/stationOrders'
import type { ExecutionCodes, ScannedCode } from '@/ward/api/pharmacyStation'

export type { ScannedCode }

export interface DeployRow {
  /** the execution to prepare */
  id: string
  drugName: string
  batchNo: string
  manufacturer: string
  /** 采集数: the packages the execution takes */
  collectAmount: string
  /** the number of codes to scan */
  collectCodes: string
  saleAmount: string
  price: number
  amount: string
  splitUnit: string
  retailUnit: string
  warehousingUnit: string
  traceCodes: ScannedCode[]
  barcodeCodes: ScannedCode[]
  stock: string
  dispenseProjectId: string
}

const firstText = (...values: unknown[]): string => values.map(toText).find((v) => v !== '') ?? ''

/** A row of the dialog from a ticked execution as the server listed it. */
export function toDeployRow(row: StationOrderRow): DeployRow {
  const price = Number(row.price)
  const collect = toText(row.collectAmount)
  return {
    id: firstText(row.executeId, row.id),
    drugName: firstText(row.projectName, row.orderName),
    batchNo: toText(row.batchNo),
    manufacturer: firstText(row.manufacturer, row.enterprise),
    collectAmount: collect,
    collectCodes: firstText(row.collectCodes, collect),
    // What the execution takes (a long-term order's day), else the order's own count.
    saleAmount: firstText(row.quantity, row.count, row.totalQuantity),
    price: Number.isFinite(price) ? price : 0,
    amount: '',
    splitUnit: firstText(row.countUnit, row.unit),
    retailUnit: toText(row.retailUnit),
    warehousingUnit: toText(row.warehousingUnit),
    traceCodes: [],
    barcodeCodes: [],
    stock: toText(row.inventoryBookNumStr),
    dispenseProjectId: toText(row.executeId),
  }
}

/** price × the number in the sale amount ("6粒" counts 6); 0 when either is missing. */
function lineAmount(row: Pick<DeployRow, 'price' | 'saleAmount'>): Decimal {
  const count = parseDecimal(/^\s*(\d+(?:\.\d+)?)/.exec(row.saleAmount)?.[1])
  const price = parseDecimal(row.price)
  return count && price ? multiply(price, count) : ZERO
}

/** The rows as the dialog opens them: each with its amount in two decimals and no codes yet. */
export const openDeployRows = (rows: readonly DeployRow[]): DeployRow[] =>
  rows.map((r) => ({ ...r, amount: formatAmount(lineAmount(r)), traceCodes: [], barcodeCodes: [] }))

/** "合计金额": the sum of price × sale amount. */
export const deployTotal = (rows: readonly DeployRow[]): string => formatAmount(sum(rows.map(lineAmount)))

const listOf = (row: DeployRow, mode: ScanMode): ScannedCode[] =>
  mode === 'trace' ? row.traceCodes : row.barcodeCodes
const wholeNumber = (v: string): number => {
  const n = Math.trunc(Number(v))
  return Number.isFinite(n) && n > 0 ? n : 0
}
const sellsSplit = (row: DeployRow) =>
  Boolean(row.retailUnit && row.warehousingUnit && row.retailUnit !== row.warehousingUnit)

export interface CodeGroup {
  label: string
  codes: string
}

/** The row's codes of the mode, grouped by the unit they were scanned in. */
export function codeGroups(row: DeployRow, mode: ScanMode): CodeGroup[] {
  const list = listOf(row, mode)
  const stockLabel = sellsSplit(row)
    ? row.warehousingUnit || '大单位'
    : row.retailUnit || row.splitUnit || '盒'
  const splitLabel = row.retailUnit || row.splitUnit || '粒'
  const groups: CodeGroup[] = []
  for (const [flag, label] of [
    [0, stockLabel],
    [1, splitLabel],
  ] as const) {
    const codes = list.filter((c) => c.splitFlag === flag).map((c) => c.code)
    if (codes.length) groups.push({ label, codes: codes.join('、') })
  }
  return groups
}

/** Codes scanned in the mode, and how many the rows still want. */
export function scanCounts(rows: readonly DeployRow[], mode: ScanMode): { scanned: number; left: number } {
  const scanned = rows.reduce((n, r) => n + listOf(r, mode).length, 0)
  const wanted = rows.reduce((n, r) => n + wholeNumber(r.collectCodes), 0)
  return { scanned, left: wanted - scanned }
}

/** The longest text the scan box takes in the mode (none in barcode mode). */
export const scanMaxLength = (mode: ScanMode): number | undefined =>
  mode === 'trace' ? TRACE_CODE_MAX_LENGTH : undefined

export type ScanOutcome = { kind: 'taken'; rows: DeployRow[] } | { kind: 'refused'; message: string }

/** What a scan does: the code goes to the first row that still wants codes of the mode. */
export function scanCode(rows: readonly DeployRow[], input: string, mode: ScanMode): ScanOutcome {
  const code = input.trim()
  if (!code) return { kind: 'refused', message: '请输入码' }
  if (mode === 'trace' && code.length < TRACE_CODE_MIN_LENGTH)
    return { kind: 'refused', message: `追溯码格式错误，需${TRACE_CODE_MIN_LENGTH}位及以上字符` }
  if (mode === 'trace' && code.length > TRACE_CODE_MAX_LENGTH)
    return { kind: 'refused', message: `追溯码格式错误，至多${TRACE_CODE_MAX_LENGTH}位字符` }
  if (mode === 'barcode' && code.length < BARCODE_MIN_LENGTH)
    return { kind: 'refused', message: `条形码格式错误，至少${BARCODE_MIN_LENGTH}位字符` }
  const holder = rows.find((r) => listOf(r, mode).some((c) => c.code === code))
  if (holder) return { kind: 'refused', message: `该${CODE_WORD}已在「${holder.drugName}」扫过` }
  const at = rows.findIndex((r) => {
    const wanted = wholeNumber(r.collectCodes)
    return wanted > 0 && listOf(r, mode).length < wanted
  })
  if (at < 0) return { kind: 'refused', message: `所有设置了采集数的记录${CODE_WORD}已扫满` }
  const entry: ScannedCode = { code, splitFlag: sellsSplit(rows[at]) ? 1 : 0 }
  const next = rows.map((r, i) => {
    if (i !== at) return r
    return mode === 'trace'
      ? { ...r, traceCodes: [...r.traceCodes, entry] }
      : { ...r, barcodeCodes: [...r.barcodeCodes, entry] }
  })
  return { kind: 'taken', rows: next }
}

/** 修改: the row's codes of the mode are dropped for a new scan. */
export const clearModeCodes = (row: DeployRow, mode: ScanMode): DeployRow =>
  mode === 'trace' ? { ...row, traceCodes: [] } : { ...row, barcodeCodes: [] }

/** 清除: both lists of the row are dropped. */
export const clearAllCodes = (row: DeployRow): DeployRow => ({ ...row, traceCodes: [], barcodeCodes: [] })

/**
 * The trace codes of every execution that has any: what the server keeps with the preparation.
 * Barcodes name a product, not a package, so they check the scan and are not sent.
 */
export const executionCodes = (rows: readonly DeployRow[]): ExecutionCodes[] =>
  rows
    .filter((r) => r.traceCodes.length > 0)
    .map((r) => ({ id: Number(r.id), traceCodes: r.traceCodes.map((c) => ({ ...c })) }))
