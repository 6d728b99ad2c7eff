// The parts of a revocation that the settlement dialog and the settlement list share: which
// institution settles how, the insurance call that revokes, and what follows a clinic revocation.
import type { ApiEnvelope, MerchantStore } from '@/shell/types'
import { getSessionItem, SessionKey } from '@/shell/session'
import { answered } from '@/shell/utils/feedback'
import {
  postDrugStoreSettleRevokeBApi,
  postOutpatientCancelSettlementApi,
  postOutpatientFeeListUpCancelApi,
} from '@/insurance/api/atomic'
import { chronicRxRemove } from '@/insurance/api/chronic'
import { FixmedinsType } from '@/insurance/constants/codes'
import type { Row } from './types'

/** The one medical type that also goes to the chronic-disease drug service. */
export const CHRONIC_MED_TYPE = '14'

/** The current institution's designated type: its medicalType when a positive number, else a drugstore. */
export function institutionSettleType(): number {
  const store = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  const n = Number(store && typeof store === 'object' ? store.medicalType : undefined)
  return Number.isInteger(n) && n > 0 ? n : FixmedinsType.DDLSYD.value
}

/** A medical institution settles with the outpatient transactions; every other type as a drugstore. */
export const settlesAsClinic = (type: number): boolean => type === FixmedinsType.DDYLJG.value

/** The revocation of a settlement {setl_id, mdtrt_id, psn_no}: the clinic's or the drugstore's call. */
export const revokeOnInsurance = (clinic: boolean, ask: Row): Promise<ApiEnvelope<unknown>> =>
  clinic ? postOutpatientCancelSettlementApi(ask) : postDrugStoreSettleRevokeBApi(ask)

/**
 * After a clinic revocation: the fee upload of the visit is cancelled (its failure shown), and for
 * the chronic-disease type the prescription is removed from that service, without waiting.
 * True when the fee upload was cancelled.
 */
export async function afterClinicRevocation(feeCancel: Row, rxRemove: Row | null): Promise<boolean> {
  const cancel = await postOutpatientFeeListUpCancelApi(feeCancel)
  if (!answered(cancel)) return false
  if (rxRemove)
    void chronicRxRemove(rxRemove).then(
      (res) => answered(res),
      () => false,
    )
  return true
}
