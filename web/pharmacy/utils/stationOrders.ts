// The order lists of the inpatient pharmacy station: what one patient's list asks for on each step,
// the rows it draws, and the cells that differ from the order panel's.
import { formatAmount, multiply, parseDecimal } from '@/shell/utils/money'
import { executeStatusTagMap, orderStatusTagMap, type StatusTag } from '@/orders/utils/orderCodes'
import { normalizeOrderList, toRecordList } from '@/orders/utils/orderRows'
import type { MedicalOrder, OrderRow } from '@/orders/types'
import {
  ACCENT_OTHER,
  PharmacyStationTab,
  tabExecuteStatus,
  tabLabel,
} from '@/pharmacy/constants/pharmacyStation'
import type { DispenseDetailQuery, OrderDetailQuery } from '@/ward/api/pharmacyStation'

/** An order row of the station: the shared display row and what the server adds for preparation. */
export interface StationOrderRow extends OrderRow {
  batchNo?: string
  /** the execution's quantity with its unit ("6粒") */
  quantity?: string
  manufacturer?: string
  /** the packages the execution takes */
  collectAmount?: number | string
  collectCodes?: number | string
  /** the drug record's retail (split) unit and its stock unit */
  retailUnit?: string
  warehousingUnit?: string
}

/** The filter bar of the audit step (texts and numbers as the selects hold them). */
export interface StationFilter {
  orderMode: string
  reviewStatus: number | ''
  category: number | ''
  route: string
}

export const emptyFilter = (): StationFilter => ({
  orderMode: '0',
  reviewStatus: '',
  category: '',
  route: '',
})

const STATION_FIELDS = [
  'batchNo',
  'quantity',
  'manufacturer',
  'collectAmount',
  'collectCodes',
  'retailUnit',
  'warehousingUnit',
] as const

/** The display rows of an answer's result, with the preparation fields the shared rows leave out. */
export function toStationRows(result: unknown): StationOrderRow[] {
  const raw = toRecordList<MedicalOrder>(result)
  return normalizeOrderList(raw).map((row, i) => {
    const extra: Record<string, unknown> = {}
    for (const f of STATION_FIELDS) if (raw[i][f] !== undefined && raw[i][f] !== null) extra[f] = raw[i][f]
    return { ...row, ...extra } as StationOrderRow
  })
}

export interface ListContext {
  tab: number
  filter: StationFilter
  executeDate: string
  pharmacyId?: number
}

/** The request of one patient's list: the audit step asks for orders, the others for executions. */
export function orderListQuery(
  patientId: unknown,
  ctx: ListContext,
): { kind: 'audit'; body: OrderDetailQuery } | { kind: 'dispense'; body: DispenseDetailQuery } {
  const { filter } = ctx
  const body: OrderDetailQuery = { admissionId: [Number(patientId)] }
  if (filter.orderMode && filter.orderMode !== '0') body.orderMode = Number(filter.orderMode)
  if (ctx.tab === PharmacyStationTab.AUDIT && filter.reviewStatus !== '') body.status = filter.reviewStatus
  if (filter.category !== '') body.orderType = filter.category
  if (filter.route) body.approach = filter.route
  if (ctx.tab === PharmacyStationTab.AUDIT) return { kind: 'audit', body }
  const dispense: DispenseDetailQuery = {
    ...body,
    executeStatus: tabExecuteStatus[ctx.tab],
    executeDate: ctx.executeDate,
  }
  if (ctx.pharmacyId !== undefined) dispense.pharmacyId = ctx.pharmacyId
  return { kind: 'dispense', body: dispense }
}

/** The 状态 cell: the order's status on the audit step, the execution's state on the others. */
export function stationStatusTag(row: StationOrderRow, tab: number): StatusTag {
  if (tab === PharmacyStationTab.AUDIT) {
    const entry =
      row.status === undefined || row.status === '' ? undefined : orderStatusTagMap[Number(row.status)]
    return entry ?? { label: '-', bgColor: '#909399', tagType: 'info' }
  }
  const entry =
    row.executeStatus === undefined || row.executeStatus === ''
      ? undefined
      : executeStatusTagMap[Number(row.executeStatus)]
  return entry ?? { label: tabLabel(tab), bgColor: ACCENT_OTHER, tagType: 'warning' }
}

export const quantityText = (row: StationOrderRow): string =>
  row.count === undefined || row.count === null ? '-' : `${row.count}${row.countUnit}`

export const unitPriceText = (row: StationOrderRow): string => {
  const price = parseDecimal(row.price)
  return price ? `¥${formatAmount(price)}` : '-'
}

/** 金额: price × count when above 0. */
export function lineAmountText(row: StationOrderRow): string {
  const price = parseDecimal(row.price)
  const count = parseDecimal(row.count)
  if (!price || !count) return '-'
  const amount = multiply(price, count)
  return amount.units > 0n ? `¥${formatAmount(amount)}` : '-'
}
