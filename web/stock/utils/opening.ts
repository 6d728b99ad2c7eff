// The rules of the opening-stock editors, kept apart from the widgets so that they can be checked
// without mounting: the counts a line takes from its packages' codes, where a submitted code goes, how
// a resolved trace code joins the lines, and whether a drug is already on them.

import { TRACE_CODE_MIN_LENGTH } from '@/shell/composables/drugSearchRules'
import { formatDateTime } from '@/shell/utils/format'
import { add, compare, parseDecimal, toNumber, ZERO, type Decimal } from '@/shell/utils/money'
import type { GoodsRecord } from '@/pharmacy/types'
import type { OpeningDocument, OpeningLine, TraceCodeEntry } from '@/stock/types'
import { codeStock, fullPack } from '@/stock/utils/traceCodes'
import { openingLineAmount } from '@/stock/utils/lineAmount'

/**
 * The counts of a line from its codes (only when it has codes): with the full pack n and the sum s of
 * the codes' stock, stockInNum is the whole part of s ÷ n and stockInMinNum is s mod n when n is above
 * 1, else 0. A line without codes keeps its counts.
 */
export function countsFromCodes(line: OpeningLine): Pick<OpeningLine, 'stockInNum' | 'stockInMinNum'> {
  const codes = line.traceCodeList ?? []
  if (!codes.length) return { stockInNum: line.stockInNum, stockInMinNum: line.stockInMinNum }
  const pack = fullPack(line)
  const total = codes.reduce<Decimal>((s, c) => add(s, codeStock(c, pack)), ZERO)
  // Code stocks are whole minimum units; a fraction typed in is dropped with the whole part.
  const whole = Math.floor(toNumber(total))
  if (pack <= 1) return { stockInNum: whole, stockInMinNum: 0 }
  return { stockInNum: Math.floor(whole / pack), stockInMinNum: whole % pack }
}

/** The line with its counts from its codes and its amount as stored (totalPrice). */
export function recount(line: OpeningLine): OpeningLine {
  const next = { ...line, ...countsFromCodes(line) }
  next.totalPrice = lineTotal(next)
  return next
}

/** The line's amount as a number of yuan; 0 when it is not computable. */
export function lineTotal(line: OpeningLine): number {
  const amount = openingLineAmount(line)
  return amount ? toNumber(amount) : 0
}

export type CodeRoute = 'trace' | 'barcode' | 'keyword'

/**
 * Where a submitted code goes in the pharmacy editor: all digits and 20 characters or more is a trace
 * code; a shorter code is a barcode first (its miss falls through to the keyword search); anything
 * else is a keyword.
 */
export function routeCode(text: string): CodeRoute {
  const code = text.trim()
  if (!/^\d+$/.test(code)) return 'keyword'
  return code.length >= TRACE_CODE_MIN_LENGTH ? 'trace' : 'barcode'
}

/** A missed barcode is remembered (for 维护) when its trimmed length is 8 to 19. */
export const rememberedBarcode = (text: string): boolean => {
  const n = text.trim().length
  return n >= 8 && n < TRACE_CODE_MIN_LENGTH
}

/** Whether any line already holds the code. */
export const codeOnLines = (lines: OpeningLine[], code: string): boolean =>
  lines.some((l) => (l.traceCodeList ?? []).some((c) => c.traceCode === code))

/** The platform's fields a resolved code keeps on its entry. */
export const PLATFORM_FIELDS = [
  'produceBatchNo',
  'produceDate',
  'validEndDate',
  'leastPrepnAmount',
  'physicName',
  'prodName',
  'productEntName',
  'pkgUnitDesc',
  'preparationsUnit',
  'leastPkgAmount',
  'approvalNo',
  'prepnSpec',
  'packageSpec',
  'prepnTypeDesc',
  'physicTypeName',
  'codeLevel',
  'pkgAmount',
] as const

export interface ResolvedCode {
  goods?: GoodsRecord | null
  goodsCreated?: boolean
  [field: string]: unknown
}

/** A drug record as a new editor line. */
export function lineOfRecord(record: GoodsRecord): OpeningLine {
  const line: OpeningLine = {
    ...(record as OpeningLine),
    projectId: (record.projectId as OpeningLine['projectId']) ?? record.id,
    stockInMaxNum: null,
    stockInNum: null,
    stockInMinNum: null,
    purchasePrice: null,
    batchNo: '',
    startTime: '',
    endTime: '',
    traceCodeList: [],
    totalPrice: 0,
  }
  delete line.id
  return line
}

/**
 * A resolved trace code applied to the lines: the line of the record's projectCode takes it (or the
 * record becomes a new line at the top); the line's empty batch and dates take the platform's; the
 * code goes first in the line's codes with a full pack; then the counts are recomputed.
 */
export function applyResolvedCode(
  lines: OpeningLine[],
  code: string,
  resolved: ResolvedCode,
  now: Date = new Date(),
): OpeningLine[] {
  const record = resolved.goods as GoodsRecord
  const index = lines.findIndex((l) => l.projectCode === record.projectCode)
  const base = index >= 0 ? lines[index] : lineOfRecord(record)
  const line: OpeningLine = { ...base }
  const text = (v: unknown) => (typeof v === 'string' ? v : '')
  if (!line.batchNo) line.batchNo = text(resolved.produceBatchNo)
  if (!line.startTime) line.startTime = text(resolved.produceDate)
  if (!line.endTime) line.endTime = text(resolved.validEndDate)
  const entry: Record<string, unknown> = {
    traceCode: code,
    createdAt: formatDateTime(now),
    num: fullPack(line),
  }
  for (const field of PLATFORM_FIELDS) {
    if (resolved[field] !== undefined) entry[field] = resolved[field]
  }
  line.traceCodeList = [entry as unknown as TraceCodeEntry, ...(line.traceCodeList ?? [])]
  const next = recount(line)
  if (index >= 0) return lines.map((l, i) => (i === index ? next : l))
  return [next, ...lines]
}

/** The message after a resolved code was applied, and whether it is a warning. */
export function resolvedMessage(resolved: ResolvedCode): { text: string; warning: boolean } {
  const record = (resolved.goods ?? {}) as GoodsRecord
  const name = String(record.projectName ?? '')
  if (!resolved.goodsCreated) return { text: `${name} 已添加，追溯码已录入`, warning: false }
  let text = `本地无「${name}」档案，已按追溯码自动建档并录入`
  if (!record.unit && !record.minUnit) text += '；上游未提供包装单位，请到药材档案补维护'
  return { text, warning: true }
}

const sameText = (a: unknown, b: unknown) => String(a ?? '') === String(b ?? '')
const samePrice = (a: unknown, b: unknown) => {
  const x = parseDecimal(a)
  const y = parseDecimal(b)
  if (!x || !y) return !x && !y
  return compare(x, y) === 0
}

/** Same drug, batch, dates, units and price: the line a scanned drug is already on. */
export function identicalLine(a: OpeningLine, b: OpeningLine): boolean {
  return (
    ['projectCode', 'spec', 'batchNo', 'startTime', 'endTime', 'unit', 'minUnit'].every((k) =>
      sameText(a[k], b[k]),
    ) && samePrice(a.purchasePrice, b.purchasePrice)
  )
}

export type AddResult =
  | { kind: 'added'; lines: OpeningLine[] }
  | { kind: 'present'; message: string }
  | { kind: 'differs'; message: string }

/**
 * Adding a scanned drug: an identical line counts as added (the codes go on it); a line of the same
 * drug that differs stops; otherwise the drug becomes a new line at the top.
 */
export function addScanned(lines: OpeningLine[], record: GoodsRecord): AddResult {
  const line = lineOfRecord(record)
  const name = String(record.projectName ?? '')
  if (lines.some((l) => identicalLine(l, line)))
    return { kind: 'present', message: `药品「${name}」已在明细中，请继续添加追溯码` }
  if (lines.some((l) => sameText(l.projectCode, line.projectCode)))
    return {
      kind: 'differs',
      message: `药品「${name}」已在明细中（但批号/效期/价格不同），请点击操作列的追溯码按钮手动录入新批次`,
    }
  return { kind: 'added', lines: [line, ...lines] }
}

/** The trace-code dialog's count of a line (detail and warehouse entry). */
export function codeDialogCount(line: OpeningLine): number {
  const n = (v: unknown) => {
    const x = Number(v)
    return Number.isFinite(x) ? x : 0
  }
  let count = n(line.stockInNum)
  if (line.maxUnit) count += n(line.stockInMaxNum) * n(line.maxConversion)
  if (line.minUnit && n(line.stockInMinNum)) count += 1
  return count
}

/** The first missing field of the lines, as the editors report it; null when every line is complete. */
export function missingLineField(
  lines: OpeningLine[],
  options: { warehouse: boolean; chineseStore: boolean },
): string | null {
  const filled = (v: unknown) => v !== null && v !== undefined && v !== ''
  const nonZero = (v: unknown) => {
    const d = parseDecimal(v)
    return d !== null && d.units !== 0n
  }
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i]
    const row = `第${i + 1}行，`
    if (!l.unit) return `${row}单位不能为空`
    const counted = options.warehouse
      ? nonZero(l.stockInNum)
      : [l.stockInMaxNum, l.stockInNum, l.stockInMinNum].some(nonZero)
    if (!counted) return `${row}入库数量不能为空`
    if (!filled(l.purchasePrice)) return `${row}进价不能为空`
    if (!filled(l.retailPrice)) return `${row}售价不能为空`
    const datesNeeded = options.warehouse ? Number(l.isChineseMedicine) !== 1 : !options.chineseStore
    if (datesNeeded) {
      if (!l.batchNo) return `${row}生产批号不能为空`
      if (!l.startTime) return `${row}生产日期不能为空`
      if (!l.endTime) return `${row}有效日期不能为空`
    }
  }
  return null
}

/**
 * The body of a save or submit: the form (the loaded document when editing), the store kind, the number
 * and the lines, each naming its drug record by projectId (else its id).
 */
export function openingBody(
  form: OpeningDocument,
  lines: OpeningLine[],
  code: string,
  storeKind: number,
): OpeningDocument {
  return {
    ...form,
    pharmacyWarehouseType: storeKind,
    stockInitialCode: code,
    projectList: lines.map((l) => ({ ...l, projectId: l.projectId ?? l.id })),
  }
}
