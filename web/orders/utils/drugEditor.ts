// The drug editor's rules apart from its screen: a new row from a search hit, the refusal of a drug
// scanned twice, the stock check's question and answer, the checks before saving and the rows a
// save or a change hands over.
import { toText } from '@/shell/utils/format'
import {
  CHINESE_PHARMACY_TYPE,
  countAccepted,
  drugCountPrice,
  drugRowFromStock,
  frequencyHours,
  isSelfSupplied,
  reopenedDosage,
  type QuantityContext,
} from '@/orders/utils/drugQuantity'
import type { DrugOrderRow } from '@/orders/types'
import type { Id } from '@/shell/types'

type Row = Record<string, unknown>

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''
const positiveNumber = (v: unknown) => {
  const n = Number(v)
  return isSet(v) && Number.isFinite(n) && n > 0 ? n : undefined
}

/** The editor's own row: the order model's drug row and what the editor keeps beside it. */
export interface EditorDrugRow extends DrugOrderRow {
  id?: Id
  projectName?: string
  spec?: string
  inventoryId?: Id
  projectId?: Id
  frequencyValue?: number
  [field: string]: unknown
}

export const drugName = (row: Row) => toText(row.projectName) || toText(row.orderName)

/** The stock record of a search hit: its inventoryId, else its own id. */
export const stockIdOf = (hit: Row): string => toText(hit.inventoryId) || toText(hit.id)

/**
 * The warning that refuses a scanned hit already in the grid; null when it may be added. The
 * Chinese-medicine pharmacy adds the same herb as often as it is scanned.
 */
export function duplicateScanWarning(
  rows: readonly Row[],
  hit: Row,
  fromScan: boolean,
  pharmacyType: unknown,
): string | null {
  if (!fromScan || String(pharmacyType ?? '') === CHINESE_PHARMACY_TYPE) return null
  const id = stockIdOf(hit)
  if (!id || !rows.some((r) => toText(r.inventoryId) === id)) return null
  return `药品「${drugName(hit)}」已添加，请勿重复扫码`
}

/** A new grid row from a search hit, computed as a fresh row. */
export function newDrugRow(hit: Row, ctx: QuantityContext & { orderMode?: number }): EditorDrugRow {
  const retailPrice = isSet(hit.retailPrice) ? hit.retailPrice : 0
  const base: EditorDrugRow = {
    projectName: toText(hit.projectName),
    spec: toText(hit.spec),
    dosageForm: hit.dosageForm,
    unit: toText(hit.unit),
    minUnit: toText(hit.minUnit),
    split: hit.split as EditorDrugRow['split'],
    content: hit.content as EditorDrugRow['content'],
    contentUnit: toText(hit.contentUnit),
    splitPrice: isSet(hit.splitPrice) ? (hit.splitPrice as number) : 0,
    retailPrice: retailPrice as number,
    price: (isSet(hit.price) ? hit.price : retailPrice) as number,
    inventoryId: stockIdOf(hit) || undefined,
    projectId: hit.projectId as Id,
    amount: positiveNumber(hit.amount) ?? null,
    count: hit.count as EditorDrugRow['count'],
    defaultDosage: hit.defaultDosage as EditorDrugRow['defaultDosage'],
    originDefaultDosage: (isSet(hit.originDefaultDosage)
      ? hit.originDefaultDosage
      : hit.defaultDosage) as number,
    frequency: '',
    approach: '',
    projectType: hit.projectType,
    directory: hit.type,
    financeType: hit.financeType,
    projectTypeName: hit.projectTypeName,
    orderTypeNum: isSet(hit.orderTypeNum) ? hit.orderTypeNum : 1,
  }
  const row = drugRowFromStock(base, ctx) as EditorDrugRow
  row.frequencyValue = frequencyHours(row.frequency, ctx.pcList)
  row.countPrice = drugCountPrice(row)
  return row
}

/** A row of an order reopened for change (the panel has merged the stock record into it). */
export function reopenedDrugRow(order: Row, ctx: QuantityContext): EditorDrugRow {
  const row: EditorDrugRow = {
    ...(order as EditorDrugRow),
    projectName: drugName(order),
    count: (isSet(order.count) ? order.count : order.total) as EditorDrugRow['count'],
    countUnit: toText(order.countUnit) || toText(order.unit),
    skin: isSet(order.skin) ? (order.skin as Id) : 0,
  }
  row.frequencyValue = frequencyHours(row.frequency, ctx.pcList)
  row.defaultDosage = reopenedDosage(row, ctx) as EditorDrugRow['defaultDosage']
  row.countPrice = drugCountPrice(row)
  return row
}

/** The rows the stock is asked about: with a stock record and not brought by the patient. */
export const needsStockCheck = (row: Row): boolean => isSet(row.inventoryId) && !isSelfSupplied(row)

export const stockQuestion = (row: Row) => ({
  inventoryId: row.inventoryId as Id,
  projectId: row.projectId as Id | undefined,
  count: (isSet(row.count) ? row.count : 0) as Id,
  countUnit: toText(row.countUnit),
})

/** The first row whose count stops a save; self-supplied drugs may go with 0. */
export function countProblem(rows: readonly EditorDrugRow[]): string | null {
  const bad = rows.find((r) => !countAccepted(r))
  return bad ? `药品「${drugName(bad)}」数量必须大于 0` : null
}

export type StockAnswer =
  | { failed: true }
  | {
      failed?: false
      /** a 200 answer */
      ok: boolean
      message?: string
      result?: { isEnough?: boolean; message?: string } | null
    }

/** What one stock answer says before a save; null when the row may go. */
export function stockAnswerProblem(row: Row, answer: StockAnswer): string | null {
  if (answer.failed) return '库存校验失败，请稍后再试！'
  if (!answer.ok) return answer.message || `药品「${drugName(row)}」库存校验失败`
  if (answer.result?.isEnough === false)
    return `药品「${drugName(row)}」${answer.result.message || '库存不足，请修改数量后再保存'}`
  return null
}

/** The first problem in row order (every row was asked at once). */
export function firstStockProblem(checked: readonly { row: Row; answer: StockAnswer }[]): string | null {
  for (const { row, answer } of checked) {
    const problem = stockAnswerProblem(row, answer)
    if (problem) return problem
  }
  return null
}

/** The retail price, else the row's price (a missing retail price reads 0). */
const priceOf = (row: EditorDrugRow) =>
  positiveNumber(row.retailPrice) !== undefined ? row.retailPrice : row.price

/** A grid row as the create rows the panel's payload builder takes. */
export function drugCreateRow(row: EditorDrugRow): Row {
  const count = isSet(row.count) ? row.count : 1
  return {
    id: row.id,
    orderType: '药品',
    orderTypeNum: row.orderTypeNum,
    orderName: drugName(row),
    projectName: drugName(row),
    projectId: row.projectId,
    projectType: row.projectType,
    financeType: row.financeType,
    projectTypeName: row.projectTypeName,
    total: count,
    count,
    countUnit: toText(row.countUnit) || toText(row.unit),
    price: priceOf(row),
    spec: row.spec,
    skin: Number(row.skin) === 1 ? 1 : 0,
    approach: row.approach,
    frequency: row.frequency,
    ivgtt: row.ivgtt,
    days: isSet(row.days) ? row.days : '1',
    dose: row.dose,
    doseUnit: toText(row.doseUnit) || toText(row.contentUnit),
    contentUnit: row.contentUnit,
    inventoryId: row.inventoryId,
    entrust: row.entrust,
  }
}

/** A changed drug order as the panel saves it. */
export function modifiedDrug(row: EditorDrugRow): Row {
  return {
    id: row.id,
    orderType: '药品',
    projectName: drugName(row),
    projectId: row.projectId,
    inventoryId: row.inventoryId,
    entrust: row.entrust,
    skin: Number(row.skin) === 1 ? 1 : 0,
    approach: row.approach,
    frequency: row.frequency,
    ivgtt: row.ivgtt,
    dose: row.dose,
    contentUnit: row.contentUnit,
    count: row.count,
    countUnit: toText(row.countUnit) || toText(row.unit),
    price: priceOf(row),
  }
}
