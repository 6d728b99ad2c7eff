// The bills of the manual billing dialog: bills and rows as the dialog keeps them, a row's unit price
// and amount (exact, through the money module), the unit switch of a split drug, the save's checks
// and what is sent. The server prices every row again from its stored batch or service: the amounts
// here are what the dialog shows before it asks.
import { toText } from '@/shell/utils/format'
import moment from 'moment'
import {
  divide,
  formatAmount,
  isAmount,
  multiply,
  round,
  sum,
  toPlainText,
  type Amount,
} from '@/shell/utils/money'
import { OrderTypeCode, orderTypeLabels } from '@/orders/utils/orderCodes'
import type { BillingPayload } from '@/inpatient/api/settlement'

export interface BillRow {
  id: string
  type: string
  category: string
  projectName: string
  spec: string
  batchNo: string
  manufacturer: string
  quantity: number
  unit: string
  countUnit: string
  price: number
  retailPrice: unknown
  splitPrice: unknown
  split: boolean
  minUnit: string
  insuranceInfo: string
  inventoryId: string | number
  projectId?: string | number
  pharmacyId?: string | number
}

export interface Bill {
  id: string
  billTime: string
  rows: BillRow[]
  quickAdd: { type: string; pharmacyId: string | number }
}

export const newId = () => `${Date.now()}_${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`

export function newBill(firstPharmacyId: string | number | undefined): Bill {
  return {
    id: newId(),
    billTime: '',
    rows: [],
    quickAdd: { type: OrderTypeCode.DRUG, pharmacyId: firstPharmacyId ?? 1 },
  }
}

/** "新增单据" and the 1-based position. */
export const billNumber = (index: number) => `新增单据${index + 1}`

const positive = (v: unknown): v is Amount => isAmount(v) && Number(v) > 0
const isSplit = (v: unknown) => v === true || v === 1 || v === '1'

/** A picked search row as a bill row of the bill's type and pharmacy. */
export function rowFromItem(item: Record<string, unknown>, bill: Bill): BillRow {
  const unit = toText(item.unit) || toText(item.priceUnit) || '个'
  const split = isSplit(item.split)
  const minUnit = toText(item.minUnit)
  const price = Number(item.price)
  const isService = bill.quickAdd.type === OrderTypeCode.SERVICE
  return {
    id: newId(),
    type: bill.quickAdd.type,
    // The class as the tree names it: the search answers the code and its name.
    category:
      toText(item.financeTypeName) ||
      toText(item.financeType) ||
      toText(item.category) ||
      orderTypeLabels[bill.quickAdd.type] ||
      '',
    projectName: toText(item.projectName),
    spec: toText(item.spec),
    batchNo: toText(item.batchNo),
    manufacturer: toText(item.enterprise),
    quantity: 1,
    unit,
    countUnit: split && minUnit ? minUnit : unit,
    price: Number.isFinite(price) ? price : 0,
    retailPrice: item.retailPrice,
    splitPrice: item.splitPrice,
    split,
    minUnit,
    insuranceInfo: item.classAb ? `医保(${toText(item.classAb)})` : '',
    inventoryId: (item.inventoryId ?? item.projectId ?? '') as string | number,
    projectId: isService ? ((item.id ?? item.projectId) as string | number) : undefined,
    pharmacyId: isService ? undefined : bill.quickAdd.pharmacyId,
  }
}

/** Adds a picked item; a scanned one already in the bill adds 1 to its row instead. */
export function addItem(bill: Bill, item: Record<string, unknown>, fromScan: boolean) {
  if (fromScan) {
    const same = bill.rows.find(
      (r) => toText(r.inventoryId) !== '' && toText(r.inventoryId) === toText(item.inventoryId),
    )
    if (same) {
      same.quantity += 1
      return
    }
  }
  bill.rows.push(rowFromItem(item, bill))
}

/** The split price when split and counted in minUnit, else the retail price, else the price. */
export function rowPrice(row: BillRow): Amount {
  if (row.split && row.countUnit === row.minUnit && isAmount(row.splitPrice) && toText(row.splitPrice) !== '')
    return row.splitPrice
  if (isAmount(row.retailPrice) && toText(row.retailPrice) !== '') return row.retailPrice
  return isAmount(row.price) ? row.price : 0
}

export const rowAmount = (row: BillRow) => round(multiply(row.quantity, rowPrice(row)), 2)
export const formatPriceText = (v: Amount) => formatAmount(toPlainText(round(v, 2)))

/** At least 1, whole: an empty or non-positive entry becomes 1. */
export function normalQuantity(value: unknown): number {
  const n = Math.floor(Number(value))
  return Number.isFinite(n) && n >= 1 ? n : 1
}

/** The counted unit changes; back to the pack unit converts the count of minUnits into packs. */
export function changeCountUnit(row: BillRow, unit: string) {
  const back = row.countUnit === row.minUnit && unit === row.unit && unit !== row.minUnit
  row.countUnit = unit
  if (!back) return
  const pack = isAmount(row.retailPrice) && toText(row.retailPrice) !== '' ? row.retailPrice : row.price
  if (positive(pack) && positive(row.splitPrice)) {
    const packs = Number(toPlainText(divide(multiply(row.quantity, row.splitPrice), pack, 0)))
    row.quantity = Math.max(1, packs)
  }
}

const validRows = (bill: Bill) => bill.rows.filter((r) => r.projectName.trim() !== '')
export const validRowCount = (bills: readonly Bill[]) => bills.reduce((n, b) => n + validRows(b).length, 0)
export const billTotal = (bill: Bill) => round(sum(validRows(bill).map(rowAmount)), 2)
export const billsTotal = (bills: readonly Bill[]) => round(sum(bills.map(billTotal)), 2)
export const countText = (bills: readonly Bill[]) => `共 ${validRowCount(bills)} 项/${bills.length} 单`

/** The save's warning, or null when the bills may be sent. */
export function billingWarning(bills: readonly Bill[]): string | null {
  if (validRowCount(bills) === 0) return '请至少添加一条有效的记账项目'
  const index = bills.findIndex((b) => !b.billTime)
  if (index >= 0) return `"${billNumber(index)}"请选择记账时间`
  return null
}

export function billingPayload(admissionId: string | number, bills: readonly Bill[]): BillingPayload {
  return {
    admissionId,
    bills: bills
      .filter((b) => validRows(b).length)
      .map((b) => ({
        billTime: moment(b.billTime).format('YYYY-MM-DD HH:mm:ss'),
        rows: validRows(b).map((r) => ({
          type: r.type,
          ...(r.type === OrderTypeCode.SERVICE
            ? { projectId: r.projectId ?? r.inventoryId }
            : { inventoryId: r.inventoryId, pharmacyId: r.pharmacyId }),
          quantity: r.quantity,
          countUnit: r.countUnit,
        })),
      })),
  }
}

/** "记账成功，共 n 项/m 单，金额 x 元" with the server's total. */
export const billingSuccessText = (bills: readonly Bill[], total: unknown) =>
  `记账成功，${countText(bills)}，金额 ${formatAmount(total)} 元`
