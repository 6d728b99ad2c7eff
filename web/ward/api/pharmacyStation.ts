// The inpatient pharmacy station's calls to the business server: the ward tree of the station's
// patients (asked by the ward tree in its pharmacy mode), the orders waiting for audit, the
// executions waiting for preparation or dispensing, and the three acts. Each call hands the envelope
// back unchanged; the caller reads and reports it.
// The ward frame's patient, bed, staff and order calls are in @/orders/api/clinical.
import { request } from '@/shell/api/client'
import type { MedicalOrder } from '@/orders/types'

const STATION = '/inpatient-api/v1/inpatient/pharmacyStation'

const post = <T = unknown>(path: string, data: unknown) =>
  request<T>({ url: `${STATION}/${path}`, method: 'post', data })

/** An order list answer: an array, {list} or {records} (`toRecordList` reads all three). */
export type StationOrderResult = MedicalOrder[] | { list?: MedicalOrder[]; records?: MedicalOrder[] }

/** The tree request of the pharmacy station: each member left out when it is not set. */
export interface PharmacyTreeQuery {
  detail?: string
  deptId?: number
  /** one ward as a number, several as a list */
  wardId?: number | number[]
  pharmacyId?: number
  isWaitAudit: boolean
  executeStatus?: number
  executeDate: string
}

/** A ward of the answer with its patients (a patient may leave out its ward's name). */
export interface PharmacyTreeWard {
  wardName?: string
  children?: Record<string, unknown>[]
  [field: string]: unknown
}

export interface OrderDetailQuery {
  admissionId: number[]
  orderMode?: number
  status?: number
  orderType?: number
  approach?: string
}

export interface DispenseDetailQuery extends OrderDetailQuery {
  executeStatus: number
  executeDate: string
  pharmacyId?: number
}

export interface AuditBody {
  id: number
  passed: boolean
  /** the pharmacist named beside the logged-in user */
  verifyUserId: number
  remark?: string
}

/** A package code as scanned: splitFlag 1 for a code of the split (retail) unit. */
export interface ScannedCode {
  code: string
  splitFlag: 0 | 1
}

/** The codes scanned for one execution (its id) while preparing it. */
export interface ExecutionCodes {
  id: number
  traceCodes: ScannedCode[]
}

export interface DispatchBody {
  orderIds: number[]
  dispatcherId: number
  date: string
  codes: ExecutionCodes[]
}

export interface DispenseBody {
  orderIds: number[]
  dispenserId?: number
  date: string
}

export const getPharmacyStationTree = (body: PharmacyTreeQuery) =>
  post<PharmacyTreeWard[]>('treePharmacyStation', body)

export const getPharmacyOrderDetail = (body: OrderDetailQuery) =>
  post<StationOrderResult>('orderDetail', body)

export const getDispenseDetail = (body: DispenseDetailQuery) =>
  post<StationOrderResult>('dispenseDetail', body)

export const auditPharmacyOrder = (body: AuditBody) => post('orderAudit', body)

export const dispatchOrders = (body: DispatchBody) => post('dispatchOrders', body)

export const dispenseOrders = (body: DispenseBody) => post('dispenseOrders', body)
