import { apiClient } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'

// The cashier's takings: the open takings of the logged-in cashier, their settlement, and the
// institution's settled summaries. Every call resolves with the envelope.

/** One summary row: one cashier and one settlement type; amounts come as "0.00" texts. */
export interface CashierSummary {
  id?: number | string
  merchantUserName: string
  /** the charge query's settlement type: 1 药品零售, 2 划价收费 */
  accountType?: number | string | null
  /** the cashier settlement's settlement type: 1 药品零售, 0 划价收费 */
  source?: number | string | null
  /** "YYYY-MM-DD HH:mm:ss" once settled; null while open */
  accountTime?: unknown
  accountPrice: string
  accountCount: number | string
  cashCount: string
  userCount: string
  unionPayCount: string
  weChatPayCount: string
  aliPayCount: string
  medicalCount: string
  bookKeepCount: string
  refundPrice: string
  discountPrice: string
}

export interface UnsettledGroups {
  /** names the open takings as they stand; null when there are none */
  accountUuId: string | null
  children: CashierSummary[]
}

/** The settled-list query; the settlement-type field and the time range differ between the pages. */
export type SettledGroupQuery = Record<string, string | number>

export const getUnsettledGroups = () =>
  apiClient.get<UnsettledGroups>('/charge-api/v1/charge/chs/unsettled/group')

export const startCashierSettlement = (accountUuid: string) =>
  apiClient.get<null>('/charge-api/v1/charge/chs/page', { params: { accountUuid } })

export const getSettledGroupPage = (params: SettledGroupQuery) =>
  apiClient.get<PageResult<CashierSummary>>('/charge-api/v1/charge/settled/group/page', { params })
