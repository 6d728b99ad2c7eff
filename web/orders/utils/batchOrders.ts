// The orders of one patient on the batch execution page: the page's filter, the request made of
// it, the display rows and their cell texts.
import { normalizeOrderList, toRecordList } from '@/orders/utils/orderRows'
import type { MedicalOrder, OrderRow } from '@/orders/types'

/** The patient of an order list: the ward tree's node (its id and inpatient number are read). */
export type OrderListPatient = Record<string, unknown> & { id?: number | string }

/** The page's filter, shared by every order list. */
export interface BatchFilter {
  /** 0 is every mode */
  orderMode: number
  orderType: number | ''
  approach: string
  status: number | ''
  /** the page's execution code (order states and 8 执行中) */
  executeStatus: number
  orderName: string
}

/** A display row with the members only this page reads. */
export type BatchOrderRow = OrderRow & { issueDeptName?: string }

export const ORDER_PAGE_SIZE = 1000
export const EMPTY_TEXT = '暂无医嘱'
export const FAILED_TEXT = '获取医嘱列表失败'

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export function orderListQuery(patient: OrderListPatient, filter: BatchFilter): Record<string, unknown> {
  const query: Record<string, unknown> = {
    patientId: patient.id,
    inpatientNo: patient.inpatientNo,
    orderType: filter.orderType ?? '',
    approach: filter.approach ?? '',
    executeStatus: filter.executeStatus,
    pageSize: ORDER_PAGE_SIZE,
  }
  if (Number(filter.orderMode) !== 0) query.orderMode = Number(filter.orderMode)
  if (isSet(filter.status)) query.status = filter.status
  const name = (filter.orderName ?? '').trim()
  if (name) query.orderName = name
  return query
}

/** The display rows of an answer's result, each keeping the issuing department it was sent with. */
export function batchOrderRows(result: unknown): BatchOrderRow[] {
  const raw = toRecordList<MedicalOrder & { issueDeptName?: unknown }>(result)
  return normalizeOrderList(raw).map((row, i) => {
    const dept = raw[i].issueDeptName
    return typeof dept === 'string' && dept ? { ...row, issueDeptName: dept } : row
  })
}

/** A time as "YYYY-MM-DD HH:mm" ("T" read as a blank); "-" when none. */
export function minuteText(value: unknown): string {
  if (typeof value !== 'string' || !value) return '-'
  return value.replace('T', ' ').slice(0, 16)
}

/** The count, a blank and its unit; "-" without a count. */
export function totalText(row: OrderRow): string {
  const count = row.count ?? row.total
  if (count === undefined || count === null) return '-'
  const unit = row.countUnit || row.unit || ''
  return unit ? `${count} ${unit}` : String(count)
}
