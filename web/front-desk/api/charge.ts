import { apiClient } from '@/shell/api/client'
import type { ChargeBill, ChargeGroup, ChargeListRow, TraceCodeEntry } from '@/front-desk/types'
import type { Id } from '@/shell/types'

// The cashier's bills and the trace codes of their lines; every call resolves with the envelope.

// The trace-code records live with the area's types; they are named here too, beside their calls.
export type { SplitFlag, TraceCodeEntry, TraceCodeLine } from '@/front-desk/types'

export const saveChargeTraceCodes = (data: { chargeProjectId: Id; traceCodeList: TraceCodeEntry[] }) =>
  apiClient.post('/charge-api/v1/charge/project/traceCode/save', data)
export const getChargeTraceCodeList = (params: { projectId: Id }) =>
  apiClient.get<TraceCodeEntry[]>('/charge-api/v1/charge/project/traceCode/list', { params })
/** Marks codes used after an insurance settlement: one list of trace-code ids per charge line. */
export const updateTraceCodeStatus = (data: Id[][]) =>
  apiClient.post('/charge-api/v1/charge/project/traceCode/status/update', data)

// ---- the bills of the cashier ----

export interface ChargeListQuery {
  /** "1" 收费, "2" 记账 */
  type: string
  condition?: string
  startTime: string
  endTime: string
}

export interface SavedCharge {
  id: Id
  code?: string
  createdAt?: string
  paymentPrice?: number | string
  [field: string]: unknown
}

export interface PaymentBody {
  paymentType: number
  discount: string | number
  discountPrice: string | number
  chargeId: Id
  /** the payable amount, two decimals */
  paymentPrice: string
  isDispense: boolean
}

export const getChargeList = (params: ChargeListQuery) =>
  apiClient.get<ChargeListRow[]>('/charge-api/v1/charge/list', { params })
export const getChargeInfo = (params: { id: Id }) =>
  apiClient.get<ChargeBill>('/charge-api/v1/charge/info', { params })
/** "save" parks the bill (挂单), "submit" hands it to the payment; an empty id opens a desk bill. */
/** `paymentType` with a submit: 6 (医保) marks the bill as waiting for its settlement and refuses a
 * line the insurance cannot take before the bill is locked. */
export const saveCharge = (data: {
  operateFlag: 'save' | 'submit'
  id: Id
  chargeGroups: ChargeGroup[]
  paymentType?: number
}) => apiClient.post<SavedCharge>('/charge-api/v1/charge/save', data)
export const payCharge = (data: PaymentBody) => apiClient.post('/charge-api/v1/charge/payment', data)
export const repayCharge = (data: { paymentPrice: string; paymentType: number; chargeId: Id }) =>
  apiClient.post('/charge-api/v1/charge/repayment', data)
export const closeCharge = (id: Id) =>
  apiClient.post('/charge-api/v1/charge/close', undefined, { params: { id } })
export const deleteChargeProject = (data: { id: Id }) =>
  apiClient.post('/charge-api/v1/charge/project/delete', data)
