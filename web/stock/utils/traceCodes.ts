// The rules of the stock-side trace-code dialogs, kept apart from the widgets so that they can be
// checked without mounting: how many codes a line expects, the stock a code still holds, what a scan or
// a removal does to the rows, and what a save has to send.

import { TRACE_CODE_MIN_LENGTH } from '@/shell/composables/drugSearchRules'
import { formatDateTime, toText } from '@/shell/utils/format'
import { add, compare, parseDecimal, toNumber, ZERO, type Decimal } from '@/shell/utils/money'
import {
  isLockedTraceCode,
  TraceCodeStatus,
  traceCodeStatusLabel,
  type CodeLabel,
} from '@/stock/constants/codes'
import type { TraceCodeEntry } from '@/stock/types'

const statusOf = (entry: Pick<TraceCodeEntry, 'status'>): number =>
  Number(entry.status ?? TraceCodeStatus.NotScanned)
const isNotScanned = (entry: Pick<TraceCodeEntry, 'status'>): boolean =>
  statusOf(entry) === TraceCodeStatus.NotScanned

/** The line or batch whose codes the entry dialog takes. */
export interface TraceCodeModalData {
  projectName?: string
  spec?: string
  num?: unknown
  unit?: string
  minUnit?: string
  minConversion?: unknown
  traceCodeList?: TraceCodeEntry[] | null
  [field: string]: unknown
}

export interface PackUnits {
  unit?: string
  minUnit?: string
  minConversion?: unknown
}

/** The pieces of one full package: minConversion when above 1, else 1. */
export function fullPack(line: PackUnits): number {
  const n = Number(line.minConversion)
  return Number.isFinite(n) && n > 1 ? n : 1
}

/** The unit a code's stock is counted in: minUnit when set and other than the pack unit, else unit. */
export const stockUnit = (line: PackUnits): string =>
  line.minUnit && line.minUnit !== line.unit ? line.minUnit : (line.unit ?? '')

/** A code's remaining stock: its num held within 0 .. the full pack, the full pack when num is no number. */
export function codeStock(entry: Pick<TraceCodeEntry, 'num'>, pack: number): Decimal {
  const num = parseDecimal(entry.num)
  if (!num) return parseDecimal(pack) ?? ZERO
  if (compare(num, 0) < 0) return ZERO
  return compare(num, pack) > 0 ? (parseDecimal(pack) ?? ZERO) : num
}

/** The sum of the rows' remaining stock ("剩余库存合计"). */
export const remainingStock = (rows: Pick<TraceCodeEntry, 'num'>[], pack: number): number =>
  toNumber(rows.reduce<Decimal>((total, row) => add(total, codeStock(row, pack)), ZERO))

/**
 * The number of codes a warehouse stock-in line expects: its stock-in count, plus maxNum × maxConversion
 * when the line has a big package and a count of it, plus one when it has a minimum unit and a count of it
 * (a started package carries one code).
 */
export function expectedCodeCount(line: {
  stockInNum?: unknown
  maxUnit?: unknown
  maxNum?: unknown
  maxConversion?: unknown
  minUnit?: unknown
  minNum?: unknown
}): number {
  const numberOf = (v: unknown): number => {
    const n = Number(v)
    return Number.isFinite(n) ? n : 0
  }
  let count = numberOf(line.stockInNum)
  if (line.maxUnit && numberOf(line.maxNum)) count += numberOf(line.maxNum) * numberOf(line.maxConversion)
  if (line.minUnit && numberOf(line.minNum)) count += 1
  return count
}

export type AddOutcome =
  | { kind: 'added'; rows: TraceCodeEntry[] }
  | { kind: 'ignored' }
  /** keep: the text stays in the box for correcting */
  | { kind: 'refused'; message: string; keep: boolean }

export interface EntryRules {
  /** the line's count; above 0 it caps the number of codes unless stock is shown */
  limit?: unknown
  showStockNum: boolean
  pack: number
  now?: Date
}

/** Adding a typed or scanned code in the entry dialog; the new code goes first. */
export function addEntryCode(rows: TraceCodeEntry[], text: string, rules: EntryRules): AddOutcome {
  const code = text.trim()
  if (!code) return { kind: 'ignored' }
  if (code.length < TRACE_CODE_MIN_LENGTH) {
    return {
      kind: 'refused',
      message: `追溯码格式错误，请输入${TRACE_CODE_MIN_LENGTH}位及以上的字符`,
      keep: true,
    }
  }
  if (rows.some((r) => r.traceCode === code)) {
    return { kind: 'refused', message: '追溯码已存在，请删除后添加~', keep: false }
  }
  const limit = Number(rules.limit)
  if (!rules.showStockNum && limit > 0 && rows.length >= limit) {
    return { kind: 'refused', message: '追溯码数量不能大于项目数量，请删除后添加~', keep: false }
  }
  const entry: TraceCodeEntry = { traceCode: code, createdAt: formatDateTime(rules.now ?? new Date()) }
  if (rules.showStockNum) entry.num = rules.pack
  return { kind: 'added', rows: [entry, ...rows] }
}

// --- the scan dialog of a purchase line ------------------------------------------------------

/** bill: the codes come from the upstream bill and are scanned against it; manual: they are typed in. */
export type ScanMode = 'bill' | 'manual'

export const scanModeOf = (hasUpstreamBill: boolean, totalCount: unknown): ScanMode =>
  hasUpstreamBill && Number(totalCount) > 0 ? 'bill' : 'manual'

export interface ScanLine {
  minConversion?: unknown
  minUnit?: string
  unit?: string
}

export type ScanOutcome = { kind: 'changed'; rows: TraceCodeEntry[] } | { kind: 'refused'; message: string }

/** One scan into the line's rows; every refusal clears the box. */
export function scanLineCode(
  rows: TraceCodeEntry[],
  text: string,
  mode: ScanMode,
  line: ScanLine,
): ScanOutcome {
  const code = text.trim()
  const index = rows.findIndex((r) => r.traceCode === code)
  if (mode === 'manual') {
    if (index >= 0) return { kind: 'refused', message: '该追溯码已录入！' }
    const row: TraceCodeEntry = {
      traceCode: code,
      prepnAmount: Number(line.minConversion) || 1,
      preparationsUnit: line.minUnit,
      pkgUnitDesc: line.unit,
      codeLevel: 1,
      status: TraceCodeStatus.NotScanned,
      manual: true,
    }
    return { kind: 'changed', rows: [...rows, row] }
  }
  if (index < 0) return { kind: 'refused', message: '不是本批次追溯码/已保存过，请核对' }
  if (!isNotScanned(rows[index])) return { kind: 'refused', message: '该追溯码已扫码，无需重复录入！' }
  return {
    kind: 'changed',
    rows: rows.map((r, i) => (i === index ? { ...r, status: TraceCodeStatus.Scanned } : r)),
  }
}

export type RemoveOutcome = ScanOutcome | { kind: 'warned'; message: string }

/** 移除 on a row: reported and returned codes stay; a bill code goes back to not scanned. */
export function removeLineCode(rows: TraceCodeEntry[], index: number, mode: ScanMode): RemoveOutcome {
  const row = rows[index]
  if (!row) return { kind: 'changed', rows }
  if (isLockedTraceCode(row.status))
    return { kind: 'refused', message: '已上报入库/已退货的追溯码不能移除！' }
  if (mode === 'manual') return { kind: 'changed', rows: rows.filter((_, i) => i !== index) }
  if (isNotScanned(row)) return { kind: 'warned', message: '该追溯码还未扫码，无需移除！' }
  return {
    kind: 'changed',
    rows: rows.map((r, i) => (i === index ? { ...r, status: TraceCodeStatus.NotScanned } : r)),
  }
}

/** "已录入 N 个追溯码": every row in manual mode, the rows past status 0 in bill mode. */
export const enteredCount = (rows: TraceCodeEntry[], mode: ScanMode): number =>
  mode === 'manual' ? rows.length : rows.filter((r) => !isNotScanned(r)).length

export const notScannedCount = (rows: TraceCodeEntry[]): number => rows.filter(isNotScanned).length

/** A row's state in the scan dialog: a typed row not yet saved reads 待保存. */
export function scanRowStatus(row: Pick<TraceCodeEntry, 'manual' | 'status'>, mode: ScanMode): CodeLabel {
  if (mode === 'manual' && row.manual && isNotScanned(row)) return { label: '待保存', color: '#409eff' }
  return traceCodeStatusLabel(row.status)
}

export interface SavePlan {
  /** new typed codes (manual mode) */
  manual: string[]
  /** codes scanned in this visit (bill mode) */
  scanned: string[]
  /** codes to take back: removed typed codes, or bill codes set back to not scanned */
  undo: string[]
}

/** What the scan dialog's save sends, from the rows now and the statuses as they were loaded. */
export function savePlan(
  rows: TraceCodeEntry[],
  loaded: ReadonlyMap<string, number>,
  mode: ScanMode,
): SavePlan {
  if (mode === 'manual') {
    const listed = new Set(rows.map((r) => r.traceCode))
    return {
      manual: rows.filter(isNotScanned).map((r) => r.traceCode),
      scanned: [],
      undo: [...loaded.keys()].filter((code) => !listed.has(code)),
    }
  }
  const was = (r: TraceCodeEntry) => loaded.get(r.traceCode)
  return {
    manual: [],
    scanned: rows
      .filter((r) => statusOf(r) === TraceCodeStatus.Scanned && was(r) === TraceCodeStatus.NotScanned)
      .map((r) => r.traceCode),
    undo: rows.filter((r) => isNotScanned(r) && was(r) === TraceCodeStatus.Scanned).map((r) => r.traceCode),
  }
}

/** The statuses of the rows as loaded, the reference of savePlan. */
export const loadedStatuses = (rows: TraceCodeEntry[]): Map<string, number> =>
  new Map(rows.map((r) => [r.traceCode, statusOf(r)]))

/** The confirmation before saving: complete in manual mode or when no code is left unscanned. */
export const scanComplete = (rows: TraceCodeEntry[], mode: ScanMode): boolean =>
  mode === 'manual' || notScannedCount(rows) === 0

/** The success text of a manual save. */
export function manualSaveSummary(result: {
  savedCount?: unknown
  skippedCount?: unknown
  reverseFailedCount?: unknown
  goodsCreatedCount?: unknown
}): string {
  const n = (v: unknown) => Number(v) || 0
  let text = `新增 ${n(result.savedCount)} 条，跳过 ${n(result.skippedCount)} 条`
  if (n(result.reverseFailedCount)) text += `，反查失败 ${n(result.reverseFailedCount)} 条（已落库）`
  if (n(result.goodsCreatedCount)) text += `，新建药材档案 ${n(result.goodsCreatedCount)} 个`
  return text
}

// --- the read-only list of a line's codes ------------------------------------------------------

export interface TraceDetailSource {
  batchNo?: unknown
  projectId?: unknown
  purchaseOrderDetailsId?: unknown
}

type QueryId = number | string
const idOf = (v: unknown): QueryId | null =>
  (typeof v === 'number' && Number.isFinite(v)) || (typeof v === 'string' && v.trim() !== '')
    ? (v as QueryId)
    : null

/**
 * Which codes the detail list asks for: a stock-in source's codes of the batch, else an order line's
 * codes, else the drug's codes of one batch; null when none of these is complete.
 */
export function traceDetailQuery(
  data: TraceDetailSource,
  ids: { purchaseOrderDetailsId?: unknown; stockInSourceId?: unknown },
):
  | { stockInSourceId: QueryId; batchNo: string }
  | { purchaseOrderDetailsId: QueryId }
  | { projectId: QueryId; batchNo: string }
  | null {
  const source = idOf(ids.stockInSourceId)
  if (source !== null) return { stockInSourceId: source, batchNo: toText(data.batchNo) }
  const lineId = idOf(ids.purchaseOrderDetailsId) ?? idOf(data.purchaseOrderDetailsId)
  if (lineId !== null) return { purchaseOrderDetailsId: lineId }
  const projectId = idOf(data.projectId)
  const batchNo = toText(data.batchNo)
  if (projectId !== null && batchNo !== '') return { projectId, batchNo }
  return null
}
