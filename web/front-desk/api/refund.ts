import { apiClient } from '@/shell/api/client'
import type { Id } from '@/shell/types'

// The refund of a paid bill; the bill itself is read with the charge calls.

/** One line given back: its quantity and the trace codes that come back with it. */
export interface RefundEntry {
  id: Id
  refundNum: number
  /** what one unit was paid; the server prices the refund from its own record of it */
  refundPrice: number | string | null
  traceCodeList: { traceCode: string }[]
}

export interface RefundBody {
  chargeId: Id
  /** the bill's payment type */
  paymentType: number | string | null
  refundList: RefundEntry[]
}

export const refundCharge = (data: RefundBody) => apiClient.post('/charge-api/v1/charge/refund', data)
