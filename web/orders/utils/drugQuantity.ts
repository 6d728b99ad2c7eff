// A split drug on a long-term order is counted in its smallest unit, so its count follows dose and
// frequency (a day's doses), while a temporary order counts in the sale unit and keeps the count
// entered (or the batch's amount), with its days in the usage.
//
// The quantity, price and approach rules of the drug editor. The quantity rules are the doctor
// station's own (perDoseCount, doseOf, totalCount), so a dose rounds to the same count at the
// outpatient desk and on the ward; figures go through the money module, never through float products.
import { toText } from '@/shell/utils/format'
import { formatAmount, multiply, parseDecimal, compare, divide, round, toNumber } from '@/shell/utils/money'
import { doseOf, perDoseCount, totalCount, wholeCount } from '@/outpatient/utils/prescriptionRules'
import { OrderMode } from '@/orders/utils/orderCodes'
import { isSet, partsOf } from '@/orders/utils/orderReaders'
import type { DrugOrderRow, FrequencyItem } from '@/orders/types'

/** A chinese-medicine pharmacy's type. */
export const CHINESE_PHARMACY_TYPE = '2'

/** The quantity events: a fresh row or edited dose (none), an edited dosage, a unit or a count change. */
export type QuantityEvent = undefined | 'dosage' | 'unit' | 'count'

export interface QuantityContext {
  /** the chosen pharmacy's pharmacyType */
  pharmacyType?: string | number | null
  /** the PC list the frequency text is looked up in */
  pcList: readonly FrequencyItem[]
}

const isChinese = (ctx: QuantityContext) => String(ctx.pharmacyType ?? '') === CHINESE_PHARMACY_TYPE

const positive = (value: unknown) => {
  const d = parseDecimal(value)
  return d && compare(d, 0) > 0 ? d : null
}

const isSplitRow = (row: DrugOrderRow) => row.split === true || String(row.split ?? '') === '1'

/** Split, and counted in its smallest unit: the count follows dose and frequency. */
export const countsInMinUnit = (row: DrugOrderRow): boolean =>
  isSplitRow(row) && !!row.minUnit && row.countUnit === row.minUnit

/**
 * Hours between two doses: the numeric value of the frequency's PC item; 24 when the item has none or
 * the frequency is not listed. (Not the doctor station's frequencyValueOf, which keeps the last value.)
 */
export function frequencyHours(frequency: unknown, pcList: readonly FrequencyItem[]): number {
  const item = pcList.find((p) => (p.text ?? p.label) === frequency)
  return positive(item?.value) ? Number(item!.value) : 24
}

const originDosage = (row: DrugOrderRow) =>
  positive(row.originDefaultDosage) ? Number(row.originDefaultDosage) : 1

/** Recomputes a drug row's dosage, dose and count for one event, in place. */
export function applyDrugQuantity(
  row: DrugOrderRow,
  event: QuantityEvent,
  ctx: QuantityContext,
): DrugOrderRow {
  if (isChinese(ctx)) {
    if (event === 'unit') {
      row.defaultDosage = 1
      row.dose = 0
      row.count = 1
    } else if (event === 'count') {
      row.totalQuantity = row.count
    } else {
      row.count = positive(row.defaultDosage) ? row.defaultDosage : 1
      row.dose = isSet(row.defaultDosage) ? row.defaultDosage : 0
    }
    return row
  }
  if (countsInMinUnit(row)) {
    if (event === undefined) row.defaultDosage = perDoseCount(row.dose, row.content)
    if (event === 'unit') {
      row.defaultDosage = originDosage(row)
      row.dose = doseOf(row.defaultDosage, row.content)
    }
    row.count = totalCount(frequencyHours(row.frequency, ctx.pcList), row.defaultDosage, 1)
    return row
  }
  if (event === 'unit') {
    row.defaultDosage = originDosage(row)
    row.dose = doseOf(row.defaultDosage, row.content)
    row.count = 1
  } else if (event === 'count') {
    row.totalQuantity = row.count
  } else {
    if (event === undefined && positive(row.content)) row.defaultDosage = perDoseCount(row.dose, row.content)
    if (!positive(row.count)) row.count = wholeCount(positive(row.amount) ?? positive(row.defaultDosage) ?? 1)
  }
  return row
}

/** The dosage box was edited: rounded up to whole units, the dose follows, then the dosage rule. */
export function editDosage(row: DrugOrderRow, value: unknown, ctx: QuantityContext): DrugOrderRow {
  if (!isSet(value) || parseDecimal(value) === null) {
    row.defaultDosage = null
    row.dose = 0
    return applyDrugQuantity(row, 'dosage', ctx)
  }
  row.defaultDosage = wholeCount(value)
  row.dose = isChinese(ctx) ? row.defaultDosage : doseOf(row.defaultDosage, row.content)
  return applyDrugQuantity(row, 'dosage', ctx)
}

export interface StockDrug extends DrugOrderRow {
  [field: string]: unknown
}

/** A new drug row from a stock search hit, computed as a fresh row. */
export function drugRowFromStock(
  drug: StockDrug,
  ctx: QuantityContext & { orderMode?: number },
): DrugOrderRow {
  const row: DrugOrderRow = { ...drug }
  const dosage = positive(drug.defaultDosage)
  if (isChinese(ctx)) {
    // A herb without a default dosage starts at one dose, as a new row does; its dose is its dosage.
    if (!dosage) row.defaultDosage = 1
    row.dose = dosage ? drug.defaultDosage : 1
  } else if (dosage && isSet(drug.content)) {
    row.dose = doseOf(dosage, positive(drug.content) ?? 1)
  } else {
    row.dose = isSet(drug.content) ? drug.content : ''
    row.defaultDosage = dosage ? drug.defaultDosage : 1
  }
  if (isSplitRow(drug)) {
    row.countUnit =
      ctx.orderMode === OrderMode.TEMPORARY ? drug.unit || drug.minUnit : drug.minUnit || drug.unit
  } else {
    row.countUnit = drug.unit
  }
  row.count = wholeCount(positive(drug.amount) ?? positive(drug.count) ?? dosage ?? 1)
  row.totalQuantity = isSet(drug.count) ? drug.count : 1
  row.ivgtt = ''
  row.skin = ''
  row.entrust = ''
  return applyDrugQuantity(row, undefined, ctx)
}

/** The dosage of an order reopened for change. */
export function reopenedDosage(order: { dose?: unknown; content?: unknown }, ctx: QuantityContext): unknown {
  if (isChinese(ctx)) return order.dose
  const dose = parseDecimal(order.dose)
  const content = positive(order.content)
  if (!dose || !content) return 0
  return Math.max(1, toNumber(divide(dose, content, 0)))
}

// ---- Prices ----

/**
 * countPrice: split price in the smallest unit, else retail (else unit) price, times the count. A
 * price of 0 is no price: the drug records keep 0 for a price never filled in, so it falls back.
 */
export function drugCountPrice(row: DrugOrderRow): string {
  const count = parseDecimal(row.count)
  const split = countsInMinUnit(row) && positive(row.splitPrice) !== null
  const price = parseDecimal(
    split ? row.splitPrice : positive(row.retailPrice) !== null ? row.retailPrice : row.price,
  )
  return count && price ? formatAmount(multiply(price, count)) : formatAmount(0)
}

/** A price as the editors show it. */
export const priceText = (amount: unknown): string => `￥${formatAmount(amount)}`

/** How many a service line counts: its parts for a "part" location, else its count (1 when none). */
export function serviceCount(row: Record<string, unknown>): number {
  if (row.locationType === 'part') {
    if (Array.isArray(row.partList) && row.partList.length) return row.partList.length
    const parts = partsOf(toText(row.parts))
    return parts.length || 1
  }
  return positive(row.count) ? toNumber(round(parseDecimal(row.count)!, 4)) : 1
}

export function servicePrice(row: Record<string, unknown>): string {
  const price = parseDecimal(row.price)
  return price ? formatAmount(multiply(price, serviceCount(row))) : formatAmount(0)
}

// ---- Approach rules ----

export const SKIN_TEST_APPROACHES = ['静滴', '静注', '肌注', '皮下', '皮内'] as const

/** A drug the patient brings: no stock check, and a count of 0 is allowed. */
export const SELF_SUPPLIED = '自备药品'

export const allowsDripSpeed = (approach: unknown): boolean => toText(approach).startsWith('静滴')

export const allowsSkinTest = (approach: unknown): boolean =>
  SKIN_TEST_APPROACHES.some((a) => toText(approach).startsWith(a))

/** A new approach: the drip speed and the skin test go when the approach allows none. */
export interface ApproachRow {
  approach?: string
  ivgtt?: string
  skin?: unknown
  [field: string]: unknown
}

export function changeApproach(row: ApproachRow, approach: string): ApproachRow {
  row.approach = approach
  if (!allowsDripSpeed(approach)) row.ivgtt = ''
  if (!allowsSkinTest(approach)) row.skin = 0
  return row
}

export const isSelfSupplied = (row: { entrust?: unknown }): boolean => toText(row.entrust) === SELF_SUPPLIED

/** A drug row's count is acceptable: above 0, or 0 for a self-supplied drug. */
export function countAccepted(row: DrugOrderRow): boolean {
  if (positive(row.count)) return true
  return isSelfSupplied(row) && parseDecimal(row.count ?? 0) !== null && compare(row.count ?? 0, 0) === 0
}
