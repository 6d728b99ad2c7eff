// The outpatient insurance settlement list of the business server: every bill paid by the insurance
// with its effective (else its latest revoked) settlement.
import { request } from '@/shell/api/client'

/** 0 待结算, 1 已结算, 2 已撤销 */
export type ChsSettlementStatus = 0 | 1 | 2

/** One row of the list (ChsSettlementRecord as the server lists it). */
export interface ChsSettlementRow {
  /** 收费单号 */
  code?: string
  chargeId: number | string
  registrationId?: number | string | null
  outpatientId?: number | string | null
  /** 就诊号 */
  outpatientCode?: string
  patientId?: number | string | null
  patientName?: string
  gender?: string | number
  age?: string
  certNo?: string
  certType?: string
  insutype?: string
  insutypeName?: string
  medType?: string
  medTypeName?: string
  psnTypeName?: string
  civilServantFlag?: string
  totalPrice?: string | number
  medfeeSumamt?: string | number | null
  fundPaySumamt?: string | number | null
  acctPay?: string | number | null
  psnCashPay?: string | number | null
  balc?: string | number | null
  setlId?: string
  mdtrtId?: string
  psnNo?: string
  setlTime?: string | null
  settleStatus: ChsSettlementStatus
  /** the server could not tell the bill's insurance state: no settlement may be started */
  settleLookupFailed: boolean
  [field: string]: unknown
}

/** The filters of the list as they are sent; settleStatus is left out for 全部. */
export interface ChsSettlementQuery {
  condition: string
  settleStatus?: ChsSettlementStatus
  startTime: string
  endTime: string
  insutype: string
  medType: string
  pageNum: number
  pageSize: number
}

export interface ChsSettlementPage {
  list: Record<string, unknown>[]
  total: number
}

export const getChsSettlementPage = (params: ChsSettlementQuery) =>
  request<ChsSettlementPage>({ url: '/charge-api/v1/charge/chs/settlement/page', method: 'get', params })
