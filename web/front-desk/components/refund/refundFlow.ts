// The refund's confirm, step by step. A bill paid through the insurance has its settlement revoked
// (2208) and the revocation written back before the business server books anything; the calls come
// in as `RefundCalls` so each step's stop can be driven without a server.
import type { ApiEnvelope, Id } from '@/shell/types'
import { succeeded } from '@/shell/utils/feedback'
import type { RefundBody } from '@/front-desk/api/refund'
import { NOTHING_TO_REFUND, refundEntries, type RefundLine } from '@/front-desk/utils/refund'

/** The bill's payment type that is settled through the insurance. */
export const INSURANCE_PAYMENT = 6

export const QUERY_FAILED = '查询医保结算记录失败，已终止退费'
export const NO_SETTLEMENT = '未查询到该收费单的有效医保结算记录，无法撤销医保结算，请联系管理员'
export const REVOKE_QUESTION =
  '该收费单为医保结算单，退费将同步撤销医保结算（2208），操作后不可恢复，是否继续？'
export const REVOKE_TITLE = '医保退费确认'
export const REVOKE_REFUSED = '医保结算撤销失败：'
export const REVOKE_UNREACHABLE = '医保结算撤销接口调用失败，已终止退费'
export const WRITE_BACK_FAILED = '医保已撤销但状态回写失败，已终止 HIS 退款，请按结算流水号手工对账'

/** The answer of a bill without an effective settlement. */
const NONE_LEFT = 'none-left'

type Envelope = ApiEnvelope<unknown> | null | undefined

/** The bill's effective settlement as the business server answers it. */
export interface Settlement {
  setlId?: unknown
  mdtrtId?: unknown
  psnNo?: unknown
}

export interface RefundBill {
  chargeId?: Id | null
  id?: Id | null
  paymentType?: number | string | null
}

export interface RefundCalls {
  refundCharge: (body: RefundBody) => Promise<Envelope>
  querySettlementByCharge: (chargeId: Id) => Promise<Envelope>
  cancelSettlement: (body: { setl_id: unknown; mdtrt_id: unknown; psn_no: unknown }) => Promise<Envelope>
  saveChsSettlement: (body: Record<string, unknown>) => Promise<Envelope>
  /** the operator's go-ahead for the revocation */
  confirmRevoke: () => Promise<boolean>
  error: (message: string) => void
  success: (message: string) => void
}

/**
 * What one opening of the dialog has done. Once a revocation is recorded the bill has no effective
 * settlement left to find, so a retry after a failed booking goes straight to the booking. A
 * settlement revoked at the insurance whose record failed is kept: the insurance refuses to revoke
 * it twice, so a retry only records it again (and books once that passes).
 */
export interface RefundSession {
  revoked: boolean
  unrecorded?: Settlement | null
}

/**
 * The bill's settlement revoked at the insurance; NONE_LEFT when the server answers that the bill
 * has no effective settlement (revoked already, from the settlement list or the dialog: there is
 * nothing to revoke and the refund is booked as it stands, the server refusing it while a
 * settlement is effective); null (the message shown) when it stopped.
 */
async function cancel(calls: RefundCalls, chargeId: Id): Promise<Settlement | typeof NONE_LEFT | null> {
  let found: Envelope
  try {
    found = await calls.querySettlementByCharge(chargeId)
  } catch {
    calls.error(QUERY_FAILED)
    return null
  }
  if (!succeeded(found)) {
    calls.error(NO_SETTLEMENT)
    return null
  }
  const settlement = found?.result as Settlement | null
  if (!settlement || !settlement.setlId) return NONE_LEFT
  if (!(await calls.confirmRevoke())) return null
  try {
    const res = await calls.cancelSettlement({
      setl_id: settlement.setlId,
      mdtrt_id: settlement.mdtrtId,
      psn_no: settlement.psnNo,
    })
    if (!succeeded(res)) {
      calls.error(REVOKE_REFUSED + (res?.message || '请稍后重试'))
      return null
    }
  } catch {
    calls.error(REVOKE_UNREACHABLE)
    return null
  }
  return settlement
}

/** Revokes the bill's settlement (unless this opening did) and records it; true when the booking may follow. */
async function revoke(calls: RefundCalls, session: RefundSession, chargeId: Id): Promise<boolean> {
  const settlement = session.unrecorded ?? (await cancel(calls, chargeId))
  if (!settlement) return false
  if (settlement === NONE_LEFT) return true
  session.unrecorded = settlement
  try {
    const res = await calls.saveChsSettlement({
      chargeId: String(chargeId),
      setlId: settlement.setlId,
      orginSettleId: settlement.setlId,
      mdtrtId: settlement.mdtrtId,
      psnNo: settlement.psnNo,
      status: 2,
    })
    if (succeeded(res)) {
      session.unrecorded = null
      return true
    }
  } catch {
    // reported below, as an answer that is not 200
  }
  calls.error(WRITE_BACK_FAILED)
  return false
}

/** The confirm of the dialog; true when the refund was booked (the dialog then closes). */
export async function confirmRefund(
  calls: RefundCalls,
  session: RefundSession,
  bill: RefundBill,
  lines: RefundLine[],
): Promise<boolean> {
  const refundList = refundEntries(lines)
  // Refused before any call: an empty refund would otherwise revoke an insured bill for nothing.
  if (refundList.length === 0) {
    calls.error(NOTHING_TO_REFUND)
    return false
  }
  const chargeId = bill.chargeId ?? bill.id ?? ''
  if (Number(bill.paymentType) === INSURANCE_PAYMENT && !session.revoked) {
    if (!(await revoke(calls, session, chargeId))) return false
    session.revoked = true
  }
  let res: Envelope
  try {
    res = await calls.refundCharge({ chargeId, paymentType: bill.paymentType ?? null, refundList })
  } catch {
    res = null
  }
  if (!succeeded(res)) {
    calls.error(res?.message || '操作失败')
    return false
  }
  calls.success(res?.message || '操作成功')
  return true
}
