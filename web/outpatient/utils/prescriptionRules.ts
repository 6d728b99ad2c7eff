// The quantity and amount rules of the prescription blocks, free of components so each can be
// checked on its own. Every figure goes through the money module: a dose of 0.1 g over a content of
// 0.05 g must be exactly 2 tablets, never 2.0000000000000004 rounded up to 3.
import {
  add,
  compare,
  formatAmount,
  multiply,
  parseDecimal,
  round,
  sum,
  toPlainText,
  type Amount,
  type Decimal,
} from '@/shell/utils/money'
import type {
  AcupointChoice,
  DictOption,
  ExternalRow,
  InfusionGroup,
  NumberText,
  PrescriptionLine,
} from '@/outpatient/types'

/** Hours in a day: the PC value is the interval between doses in hours. */
const DAY_HOURS = 24

/** The smallest whole number at or above the decimal. */
function ceilOf(d: Decimal): bigint {
  const base = 10n ** BigInt(d.scale)
  const q = d.units / base
  return d.units % base !== 0n && d.units > 0n ? q + 1n : q
}

/** A decimal above zero, or null (empty, 0, negative, not a number). */
function positive(value: unknown): Decimal | null {
  const d = parseDecimal(value)
  return d && compare(d, 0) > 0 ? d : null
}

/** True when a count or days field holds no usable number: empty, 0 or not a number. */
export const isCountMissing = (value: unknown): boolean => positive(value) === null

/** split is set (1, "1" or true): the smallest unit may be prescribed. */
export const isSplit = (line: Pick<PrescriptionLine, 'split'>): boolean =>
  line.split === true || String(line.split ?? '') === '1'

/** The line is prescribed in its smallest unit, so its total follows the dose. */
export const inSmallestUnit = (line: PrescriptionLine): boolean =>
  isSplit(line) && !!line.minUnit && line.countUnit === line.minUnit

/** Smallest units per dose: ceil(dose / content) when content is above 0, else 0. */
export function perDoseCount(dose: unknown, content: unknown): number {
  const c = positive(content)
  const d = parseDecimal(dose)
  if (!c || !d || compare(d, 0) <= 0) return 0
  // dose / content = (d.units · 10^c.scale) / (c.units · 10^d.scale), rounded up.
  const numerator = d.units * 10n ** BigInt(c.scale)
  const denominator = c.units * 10n ** BigInt(d.scale)
  const q = numerator / denominator
  return Number(numerator % denominator === 0n ? q : q + 1n)
}

/** The dose of `count` smallest units: count × content, at most four decimals, as text. */
export function doseOf(count: unknown, content: unknown): string {
  const n = parseDecimal(count)
  const c = parseDecimal(content)
  if (!n || !c) return ''
  return toPlainText(round(multiply(n, c), 4))
}

/** The PC value of the item whose text is `frequency`; the previous value when none matches. */
export function frequencyValueOf(
  frequency: string | undefined,
  pcList: readonly DictOption[],
  previous: NumberText | null | undefined,
): NumberText | null | undefined {
  const item = pcList.find((p) => p.text === frequency)
  return item ? item.value : previous
}

/**
 * The total of a line in its smallest unit: ceil(24 / interval × per-dose count × days), an interval
 * missing or 0 counting as once a day and missing days as one day.
 */
export function totalCount(frequencyValue: unknown, defaultDosage: unknown, days: unknown): number {
  const interval = positive(frequencyValue) ?? parseDecimal(DAY_HOURS)!
  const perDose = parseDecimal(defaultDosage) ?? parseDecimal(0)!
  const dayCount = positive(days) ?? parseDecimal(1)!
  const numerator = multiply(multiply(DAY_HOURS, perDose), dayCount)
  // numerator / interval rounded up, exactly.
  const top = numerator.units * 10n ** BigInt(interval.scale)
  const bottom = interval.units * 10n ** BigInt(numerator.scale)
  const q = top / bottom
  return Number(top % bottom !== 0n && top > 0n ? q + 1n : q)
}

export interface QuantityOptions {
  /** The PC list the frequency text is looked up in. */
  pcList: readonly DictOption[]
  /** The frequency and days that rule (the group's for infusion lines); the line's own by default. */
  frequency?: string
  days?: unknown
  /** The doctor typed the per-dose count, or the unit just changed: keep it as set. */
  keepDosage?: boolean
}

/**
 * Applies the quantity rule to a line in place: the per-dose count from the dose, the frequency
 * value from the PC list and the total from both. Lines not in their smallest unit keep their count.
 */
export function applyQuantityRule(line: PrescriptionLine, o: QuantityOptions): PrescriptionLine {
  const frequency = o.frequency ?? line.frequency
  line.frequencyValue = frequencyValueOf(frequency, o.pcList, line.frequencyValue)
  if (!inSmallestUnit(line)) return line
  if (!o.keepDosage) line.defaultDosage = perDoseCount(line.dose, line.content)
  line.count = totalCount(line.frequencyValue, line.defaultDosage, o.days ?? line.days)
  return line
}

/**
 * The unit changed: the drug's own per-dose count (or 1) and its dose, then the rule keeping that
 * count; a line moved out of its smallest unit gets a total of 1.
 */
export function changeUnit(line: PrescriptionLine, o: QuantityOptions): PrescriptionLine {
  line.defaultDosage = positive(line.originDefaultDosage) ? Number(line.originDefaultDosage) : 1
  line.dose = doseOf(line.defaultDosage, line.content)
  applyQuantityRule(line, { ...o, keepDosage: true })
  if (!inSmallestUnit(line)) line.count = 1
  return line
}

/** The doctor typed the per-dose count: the dose follows it, and the rule keeps it. */
export function changePerDose(line: PrescriptionLine, o: QuantityOptions): PrescriptionLine {
  line.dose = doseOf(line.defaultDosage, line.content)
  return applyQuantityRule(line, { ...o, keepDosage: true })
}

/** The 总量 input is read-only when the rule computes the total from a known content. */
export const isCountComputed = (line: PrescriptionLine): boolean =>
  inSmallestUnit(line) && positive(line.content) !== null

/** A line's amount: split price × count in the smallest unit, else retail price × count, 2 decimals. */
export function lineAmount(line: PrescriptionLine): string {
  const price = inSmallestUnit(line) ? line.splitPrice : line.retailPrice
  const count = parseDecimal(line.count)
  const p = parseDecimal(price)
  return count && p ? formatAmount(multiply(p, count)) : formatAmount(0)
}

/** The sum of amounts (texts or numbers; what is no number counts 0), two decimals. */
export function totalOf(amounts: Iterable<unknown>): string {
  const parts: Amount[] = []
  for (const a of amounts) parts.push(parseDecimal(a) ?? 0)
  return formatAmount(sum(parts))
}

/** Recomputes and stores every line's countPrice; answers the block total. */
export function priceLines(lines: PrescriptionLine[]): string {
  for (const line of lines) line.countPrice = lineAmount(line)
  return totalOf(lines.map((l) => l.countPrice))
}

/** The ceiling of an amount as a whole count ("1.2" → 2), 1 when it is no number above 0. */
export function wholeCount(value: unknown): number {
  const d = positive(value)
  return d ? Number(ceilOf(d)) : 1
}

/** A count raised by one (a second scan of the same batch); a count that is no number becomes 1. */
export const plusOne = (count: unknown): string => toPlainText(add(parseDecimal(count) ?? 0, 1))

/** The prescription-line fields a picked batch starts with: dose from the default dosage or content. */
function startDose(line: PrescriptionLine, batch: PrescriptionLine): void {
  const content = parseDecimal(batch.content)
  const dosage = positive(batch.defaultDosage)
  if (dosage && content) {
    line.dose = toPlainText(round(multiply(dosage, content), 4))
    line.defaultDosage = toPlainText(dosage)
  } else {
    line.dose = content ? toPlainText(content) : ''
    line.defaultDosage = 1
  }
  line.originDefaultDosage = batch.defaultDosage ?? null
  line.count = wholeCount(batch.amount)
}

/** A western line from a picked batch: in its sale unit, the total from the batch's amount. */
export function westLineFrom(batch: PrescriptionLine): PrescriptionLine {
  const line: PrescriptionLine = { ...batch, id: '', inventoryId: batch.id, status: 1 }
  line.countUnit = batch.unit
  startDose(line, batch)
  line.countPrice = lineAmount(line)
  return line
}

/** An infusion line from a picked batch, in the group's usage, numbered by the group's position. */
export function infusionLineFrom(
  batch: PrescriptionLine,
  group: InfusionGroup,
  position: number,
  pcList: readonly DictOption[],
): PrescriptionLine {
  const line: PrescriptionLine = { ...batch, id: '', inventoryId: batch.id, status: 1 }
  line.countUnit = isSplit(batch) && batch.minUnit ? batch.minUnit : batch.unit
  startDose(line, batch)
  line.frequency = group.frequency
  line.frequencyValue = group.frequencyValue
  line.groupCode = position
  applyQuantityRule(line, { pcList, frequency: group.frequency, days: group.days })
  line.countPrice = lineAmount(line)
  return line
}

/**
 * A group's frequency or days changed: its interval from the PC list (24 when missing), every line
 * recomputed (lines not in their smallest unit get 1 when their count is no number above 0).
 */
export function recomputeGroup(group: InfusionGroup, pcList: readonly DictOption[]): string {
  const value = pcList.find((p) => p.text === group.frequency)?.value
  group.frequencyValue = positive(value) ? Number(value) : DAY_HOURS
  for (const line of group.list) {
    line.frequency = group.frequency
    line.frequencyValue = group.frequencyValue
    line.days = group.days
    if (inSmallestUnit(line)) {
      line.count = totalCount(group.frequencyValue, line.defaultDosage, group.days)
    } else if (isCountMissing(line.count)) {
      line.count = 1
    }
  }
  group.listPrice = priceLines(group.list)
  return group.listPrice
}

/** A new infusion group: intravenous drip once a day for a day, no drugs yet. */
export const newInfusionGroup = (): InfusionGroup => ({
  approach: '静滴(ivgtt)',
  frequency: '1次/日(qd)',
  frequencyValue: '24',
  days: 1,
  list: [],
  listPrice: formatAmount(0),
})

/** A herb line from a picked batch: per dose in the smallest unit, the default dosage when set. */
export function herbLineFrom(batch: PrescriptionLine): PrescriptionLine {
  const dosage = positive(batch.defaultDosage)
  return {
    ...batch,
    id: '',
    inventoryId: batch.id,
    status: 1,
    countUnit: batch.minUnit || batch.unit,
    count: dosage ? toPlainText(dosage) : '',
  }
}

/** The Chinese block total: Σ count × split price (0 when missing) × dose count (1 when missing). */
export function chineseTotal(herbs: readonly PrescriptionLine[], doseCount: unknown): string {
  const doses = positive(doseCount) ?? parseDecimal(1)!
  let total: Decimal = parseDecimal(0)!
  for (const herb of herbs) {
    const count = parseDecimal(herb.count)
    if (!count) continue
    total = add(total, multiply(multiply(count, parseDecimal(herb.splitPrice) ?? 0), doses))
  }
  return formatAmount(total)
}

/** A new external-treatment row: a drug or consumable, once a day, one time, no acupoints. */
export const newExternalRow = (): ExternalRow => ({
  frequency: '1次/日(qd)',
  frequencyValue: '24',
  days: 1,
  acupointList: [],
  projectType: '1',
  listPrice: formatAmount(0),
})

/** The row's 总价 per time: split price × count in the smallest unit, else retail price × count. */
export function externalPrice(row: ExternalRow): string {
  const bySplit = isSplit(row) && !!row.minUnit && row.countUnit === row.minUnit
  const price = parseDecimal(bySplit ? row.splitPrice : row.retailPrice)
  const count = parseDecimal(row.count)
  return price && count ? formatAmount(multiply(price, count)) : formatAmount(0)
}

/** The row's amount: 总价 × 次数, 0 while no item is chosen. */
export function externalAmount(row: ExternalRow): string {
  const chosen = row.inventoryId || row.projectId
  const price = parseDecimal(row.price)
  const times = parseDecimal(row.days)
  return chosen && price && times ? formatAmount(multiply(price, times)) : formatAmount(0)
}

/** Takes a picked drug or service into a row: its fields, count, unit and price. */
export function takeExternalItem(row: ExternalRow, item: PrescriptionLine, position: number): ExternalRow {
  const next: ExternalRow = {
    ...row,
    ...item,
    id: row.id,
    status: row.status ?? 1,
    projectType: row.projectType,
    acupointList: row.acupointList,
    days: row.days,
    frequency: row.frequency,
    frequencyValue: row.frequencyValue,
    remark: row.remark,
    countUnit: item.unit,
    inventoryId: row.projectType === '1' ? item.id : undefined,
    projectId: row.projectType === '1' ? item.projectId : (item.projectId ?? item.id),
    count: wholeCount(item.amount),
    groupCode: position,
  }
  next.price = externalPrice(next)
  next.listPrice = externalAmount(next)
  return next
}

/** The number of acupoint sites: the sum of their num values. */
export function acupointSites(list: readonly AcupointChoice[]): number {
  let total = 0
  for (const a of list) total += Number(toPlainText(parseDecimal(a.num) ?? 0))
  return total
}

/** The next side of an acupoint: 双 → 左 → 右 → 双; any other position becomes 单. */
export function nextAcupointSide(point: AcupointChoice): AcupointChoice {
  switch (point.position) {
    case '双':
      return { ...point, position: '左', num: 1 }
    case '左':
      return { ...point, position: '右', num: 1 }
    case '右':
      return { ...point, position: '双', num: 2 }
    default:
      return { ...point, position: '单', num: 1 }
  }
}
