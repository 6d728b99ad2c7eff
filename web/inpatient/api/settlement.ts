// The settlement office's calls: fees billed by hand, the fee views of a stay, the settlement
// dialog's amounts and the four moves of the settlement state machine.
import { request } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'

const BASE = '/inpatient-api/v1/inpatient/settlement'

export interface BillingRowPayload {
  type: string | number
  pharmacyId?: string | number
  inventoryId?: string | number
  projectId?: string | number
  quantity: number
  countUnit: string
}
export interface BillingPayload {
  admissionId: string | number
  bills: { billTime: string; rows: BillingRowPayload[] }[]
}

export const saveBilling = (data: BillingPayload) =>
  request<{ billNos: string[]; totalAmount: number }>({ url: `${BASE}/billing`, method: 'post', data })

export interface FeePageQuery {
  admissionId: string | number
  view: 'item' | 'detail'
  orderType?: string
  financeType?: string
  projectType?: string
  keyword?: string
  pageNum: number
  pageSize: number
}
export type FeeRow = Record<string, unknown>

export const getFeePage = (params: FeePageQuery) =>
  request<PageResult<FeeRow>>({ url: `${BASE}/fee/page`, method: 'get', params })

export interface FeeGroup {
  key: string
  count: number
  amount: number
}
export interface FeeGroups {
  first: FeeGroup[]
  second: FeeGroup[]
  firstKey: string
  secondKey: string
  rows: FeeRow[]
}

export const getFeeGroups = (params: {
  admissionId: string | number
  by: 'category' | 'date'
  first?: string
  second?: string
}) => request<FeeGroups>({ url: `${BASE}/fee/groups`, method: 'get', params })

export interface SettlementInfo {
  settlementStatus: number
  estimatedAmount: number
  usedAmount: number
  prepayTotal: number
  billedAmount: number
  mainOrderAmount: number
  subOrderAmount: number
  discountAmount: number
  insuranceAmount: number
  selfPayAmount: number
  supplementAmount: number
  refundAmount: number
  hospitalDays: number
  [field: string]: unknown
}

export const getSettlementInfo = (admissionId: string | number) =>
  request<SettlementInfo>({ url: `${BASE}/info/${encodeURIComponent(String(admissionId))}`, method: 'get' })

export type SettlementMode = 'close' | 'unseal' | 'settle' | 'recall'
export interface SettlementMovePayload {
  admissionId: string | number
  dischargeTime?: string
  applyTime?: string
  settlementType?: string
  payType?: string
}

export const moveSettlement = (mode: SettlementMode, data: SettlementMovePayload) =>
  request<{ settlementStatus: number }>({ url: `${BASE}/${mode}`, method: 'post', data })
