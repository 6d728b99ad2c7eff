// The lines of the purchase order editors: a line made from an upstream bill's drug, the merge of a
// pulled bill into the table, a drug added from the search box or the warning list, a stored line
// loaded for editing and a line refreshed after its drug record was maintained. Pure functions over
// plain line objects; the editors keep the table reactive and show the messages returned here.
// Counts are summed exactly through the money module; the amount is the purchase line rule.
import { toText } from '@/shell/utils/format'

import { add, parseDecimal, toNumber } from '@/shell/utils/money'
import { purchaseLineTotal } from '@/stock/utils/lineAmount'
import type { PurchaseOrderLine } from '@/stock/types'
import type { Id, NumberLike } from '@/shell/types'

/** A line while it is edited: the stored line plus the expiry the editor shows and the amount. */
export interface EditorLine extends PurchaseOrderLine {
  /** expiry date; stored lines carry it as endTime */
  validEndDate?: string
  /** the line amount (总金额) */
  productPrice?: number
}

/** A drug of a pulled upstream bill (drugList[]); productId is the matched local drug record. */
export interface UpstreamDrug {
  productId?: Id | null
  projectCode?: string
  projectName?: string
  productName?: string
  spec?: string
  codeTrustSpec?: string
  dosageForm?: string
  approval?: string
  enterprise?: string
  unit?: string
  minUnit?: string
  maxUnit?: string
  minConversion?: NumberLike | null
  maxConversion?: NumberLike | null
  split?: NumberLike
  num?: NumberLike | null
  purchasePrice?: NumberLike | null
  retailPrice?: NumberLike | null
  batchNo?: string
  produceDate?: string
  validEndDate?: string
  remark?: string
  [field: string]: unknown
}

const isBlank = (v: unknown): boolean => v === null || v === undefined || v === ''

/** The line's amount by the purchase line rule, recomputed in place. */
export function recompute(line: EditorLine): EditorLine {
  line.productPrice = purchaseLineTotal(line)
  return line
}

/** a + b as the count a line holds; a count that is no number counts as 0. */
function addCounts(a: unknown, b: unknown): number {
  return toNumber(add(parseDecimal(a) ?? 0, parseDecimal(b) ?? 0))
}

const sameProject = (a: unknown, b: unknown): boolean => !isBlank(a) && toText(a) === toText(b)

/** The editor line of one matched drug of the bill. */
export function lineOfUpstreamDrug(drug: UpstreamDrug, billCode: string): EditorLine {
  const unit = toText(drug.unit) || toText(drug.minUnit)
  return recompute({
    projectId: drug.productId ?? undefined,
    projectCode: toText(drug.projectCode),
    projectName: toText(drug.projectName),
    productName: toText(drug.productName),
    spec: toText(drug.spec),
    codeTrustSpec: toText(drug.codeTrustSpec),
    dosageForm: toText(drug.dosageForm),
    approval: toText(drug.approval),
    enterprise: toText(drug.enterprise),
    unit,
    minUnit: toText(drug.minUnit),
    maxUnit: toText(drug.maxUnit),
    minConversion: drug.minConversion ?? null,
    maxConversion: drug.maxConversion ?? null,
    split: drug.split ?? 0,
    purchaseUnit: unit,
    num: isBlank(drug.num) ? 1 : (drug.num as NumberLike),
    purchasePrice: drug.purchasePrice ?? null,
    retailPrice: drug.retailPrice ?? null,
    batchNo: toText(drug.batchNo),
    startTime: toText(drug.produceDate),
    validEndDate: toText(drug.validEndDate),
    remark: toText(drug.remark),
    billCode,
  })
}

export interface BillMerge {
  lines: EditorLine[]
  /** one warning per drug the server matched to no local record */
  warnings: string[]
}

/**
 * Merges a pulled bill's drugs into `lines` (a new array; the given lines are changed in place when
 * they grow). Unmatched drugs are skipped with a warning; drugs of one name and approval number become
 * one line with the summed count; a line of a drug and batch already in the table grows by the count,
 * any other goes to the top, after the lines this merge put there, so the bill's order is kept.
 */
export function mergeBillDrugs(lines: EditorLine[], drugs: UpstreamDrug[], billCode: string): BillMerge {
  const warnings: string[] = []
  const grouped: EditorLine[] = []
  const byIdentity = new Map<string, EditorLine>()
  for (const drug of drugs) {
    if (isBlank(drug.productId)) {
      warnings.push(`药品「${toText(drug.projectName) || '-'}」未匹配到本地药品档案`)
      continue
    }
    const key = JSON.stringify([toText(drug.projectName), toText(drug.approval)])
    const same = byIdentity.get(key)
    if (same) {
      same.num = addCounts(same.num, isBlank(drug.num) ? 1 : drug.num)
      recompute(same)
      continue
    }
    const line = lineOfUpstreamDrug(drug, billCode)
    byIdentity.set(key, line)
    grouped.push(line)
  }
  const result = [...lines]
  let inserted = 0
  for (const line of grouped) {
    const present = result.find(
      (l) => sameProject(l.projectId, line.projectId) && toText(l.batchNo) === toText(line.batchNo),
    )
    if (present) {
      present.num = addCounts(present.num, line.num)
      recompute(present)
    } else {
      result.splice(inserted++, 0, line)
    }
  }
  return { lines: result, warnings }
}

/** A row offered by the search box or the warning list. */
export type OfferedRow = Record<string, unknown> & { id?: Id; projectId?: Id; projectName?: string }

export type AddOutcome =
  | { kind: 'grown'; line: EditorLine }
  | { kind: 'exists'; message: string }
  | { kind: 'added'; line: EditorLine }

export interface AddOptions {
  /** the drug came from a scanned or typed code: a listed drug then counts one more */
  scanned: boolean
  /**
   * pharmacy: the line is built from the row (projectId, purchase unit); warehouse: the row is taken
   * as it is
   */
  kind: 'pharmacy' | 'warehouse'
  /** the row is a drug record (the search box), so its id is the project id */
  record?: boolean
}

/**
 * Adds a drug to the top of `lines` (changed in place). A scanned drug that is listed grows by one; a
 * drug picked again is refused with the already-listed message.
 */
export function addDrug(lines: EditorLine[], row: OfferedRow, options: AddOptions): AddOutcome {
  let line: EditorLine
  if (options.kind === 'pharmacy') {
    line = {
      ...row,
      projectId: row.projectId ?? row.id,
      purchaseUnit:
        toText(row.purchaseUnit) || toText(row.maxUnit) || toText(row.unit) || toText(row.minUnit),
    }
  } else {
    // A warning row is a stock batch: its id is the batch's, never the drug's, so only a drug record
    // lends its id. A batch without projectId stays without one and is refused at saving.
    line = { ...row }
    if (options.record && isBlank(row.projectId)) line.projectId = row.id
  }
  const present = lines.find((l) => sameProject(l.projectId, line.projectId))
  if (present && options.scanned) {
    present.num = addCounts(present.num, 1)
    return { kind: 'grown', line: recompute(present) }
  }
  if (present) return { kind: 'exists', message: `药品「${toText(line.projectName)}」在列表中已存在` }
  lines.unshift(recompute(line))
  return { kind: 'added', line }
}

/**
 * A stored line as the editor edits it: its unit and purchase unit stand in for each other, its
 * expiry (stored as endTime) becomes the validEndDate the editor shows and saves, and its amount is
 * the stored one when there is one.
 */
export function loadedLine(stored: PurchaseOrderLine): EditorLine {
  const line: EditorLine = {
    ...stored,
    unit: toText(stored.unit) || toText(stored.purchaseUnit),
    purchaseUnit: toText(stored.purchaseUnit) || toText(stored.unit),
    validEndDate: toText(stored.endTime),
  }
  const total = parseDecimal(stored.totalPrice)
  if (isBlank(stored.totalPrice) || !total) return recompute(line)
  line.productPrice = toNumber(total)
  return line
}

/** The purchase units a line offers: unit, and minUnit when the drug is split (maxUnit first in the twin). */
export function purchaseUnits(line: EditorLine, withMaxUnit: boolean): string[] {
  const units = [withMaxUnit ? toText(line.maxUnit) : '', toText(line.unit)]
  if (toText(line.split) === '1') units.push(toText(line.minUnit))
  return [...new Set(units.filter((u) => u !== ''))]
}

const RECORD_FIELDS = [
  'projectCode',
  'projectName',
  'productName',
  'dosageForm',
  'approval',
  'enterprise',
  'minUnit',
  'unit',
  'maxUnit',
  'minConversion',
  'maxConversion',
  'split',
  'retailPrice',
] as const

/**
 * After the drug record of `projectId` was maintained: every line of it takes the record's fields it
 * has, its spec, and a purchase unit the record still offers; amounts are recomputed.
 */
export function refreshFromRecord(lines: EditorLine[], projectId: Id, record: Record<string, unknown>): void {
  for (const line of lines) {
    if (!sameProject(line.projectId, projectId)) continue
    for (const field of RECORD_FIELDS) {
      const v = record[field]
      if (!isBlank(v)) (line as Record<string, unknown>)[field] = v
    }
    line.spec = toText(record.spec)
    line.codeTrustSpec = toText(record.codeTrustSpec) || toText(line.codeTrustSpec)
    const offered = purchaseUnits(line, false)
    if (!line.purchaseUnit || !offered.includes(line.purchaseUnit)) {
      line.purchaseUnit = toText(line.unit) || toText(line.minUnit) || line.purchaseUnit
    }
    recompute(line)
  }
}
