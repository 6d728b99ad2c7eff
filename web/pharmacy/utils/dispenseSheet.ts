// The dispensing list: the prescription scopes' ticking rules and the sheet printed after
// dispensing, made from the ticked rows as they stood when the pharmacist confirmed (the lists
// reload without them once they are dispensed).
import { toText } from '@/shell/utils/format'
import { formatAmount, multiply, parseDecimal, sum, toPlainText, ZERO, add } from '@/shell/utils/money'
import { formatOrderName, formatUsageText } from '@/orders/utils/orderFormats'
import { normalizePatientBrief } from '@/shell/utils/patientBrief'
import type { PatientSource } from '@/shell/types'
import {
  dispenseScopeOptions,
  sheetTypeLabels,
  type DispenseScope,
  type SheetType,
} from '@/pharmacy/constants/pharmacyStation'
import type { StationOrderRow } from '@/pharmacy/utils/stationOrders'

const SCOPES = dispenseScopeOptions.map((o) => o.value).filter((v) => v !== 'all')

/** The scopes after a click: 全部 ticks or unticks all; the four scopes together add 全部. */
export function nextScopes(
  before: readonly DispenseScope[],
  after: readonly DispenseScope[],
): DispenseScope[] {
  const hadAll = before.includes('all')
  const hasAll = after.includes('all')
  if (hasAll && !hadAll) return dispenseScopeOptions.map((o) => o.value)
  if (hadAll && !hasAll) return []
  const four = SCOPES.filter((s) => after.includes(s))
  return four.length === SCOPES.length ? [...four, 'all'] : four
}

/** The ticked rows of one patient, kept for the sheet. */
export interface PatientRows {
  patient: PatientSource
  rows: StationOrderRow[]
}

export interface SheetLine {
  name: string
  batchNo: string
  usage: string
  count: string
  unit: string
  price: string
  amount: string
}

export interface SheetPatient {
  title: string
  lines: SheetLine[]
}

export interface DispenseSheet {
  title: string
  sheetType: SheetType
  scopes: string
  date: string
  dispenser: string
  patients: SheetPatient[]
  /** the summary sheet: one line per drug and batch over every patient */
  lines: SheetLine[]
  total: string
}

const amountOf = (row: StationOrderRow) => {
  const price = parseDecimal(row.price)
  const count = parseDecimal(row.count)
  return price && count ? multiply(price, count) : ZERO
}

function lineOf(row: StationOrderRow): SheetLine {
  const price = parseDecimal(row.price)
  return {
    name: formatOrderName(row),
    batchNo: toText(row.batchNo),
    usage: formatUsageText(row) || '-',
    count: toText(row.count),
    unit: row.countUnit,
    price: price ? formatAmount(price) : '-',
    amount: formatAmount(amountOf(row)),
  }
}

function summaryLines(groups: readonly PatientRows[]): SheetLine[] {
  const byDrug = new Map<
    string,
    { first: StationOrderRow; count: ReturnType<typeof add>; amount: ReturnType<typeof add> }
  >()
  for (const row of groups.flatMap((g) => g.rows)) {
    const key = [formatOrderName(row), toText(row.batchNo), row.countUnit, toText(row.price)].join('\u0001')
    const held = byDrug.get(key)
    const count = parseDecimal(row.count) ?? ZERO
    if (held) {
      held.count = add(held.count, count)
      held.amount = add(held.amount, amountOf(row))
    } else byDrug.set(key, { first: row, count, amount: amountOf(row) })
  }
  return [...byDrug.values()].map(({ first, count, amount }) => ({
    ...lineOf(first),
    usage: '',
    count: toPlainText(count),
    amount: formatAmount(amount),
  }))
}

function patientTitle(patient: PatientSource): string {
  const b = normalizePatientBrief(patient)
  return [b.name, b.bedDisplay, b.inpatientNo, b.wardName].filter((v) => v && v !== '-').join(' / ')
}

export function buildDispenseSheet(
  groups: readonly PatientRows[],
  options: { sheetType: SheetType; scopes: readonly DispenseScope[]; date: string; dispenser: string },
): DispenseSheet {
  const scopes = options.scopes.includes('all')
    ? '全部'
    : dispenseScopeOptions
        .filter((o) => options.scopes.includes(o.value))
        .map((o) => o.label)
        .join('、')
  return {
    title: `住院发药单（${sheetTypeLabels[options.sheetType]}）`,
    sheetType: options.sheetType,
    scopes,
    date: options.date,
    dispenser: options.dispenser,
    patients:
      options.sheetType === 'detail'
        ? groups.map((g) => ({ title: patientTitle(g.patient), lines: g.rows.map(lineOf) }))
        : [],
    lines: options.sheetType === 'summary' ? summaryLines(groups) : [],
    total: formatAmount(sum(groups.flatMap((g) => g.rows).map(amountOf))),
  }
}
