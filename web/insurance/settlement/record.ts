// The settlement record the business server keeps for a bill (ChsSettlementRecord), and the two
// derived amounts of the result view and the settlement sheet.
import { toText } from '@/shell/utils/format'
import { add, formatAmount, parseDecimal, subtract, ZERO } from '@/shell/utils/money'
import { firstOf } from './feeLines'
import type { Row } from './types'

/** 1 a settlement, 2 a revocation */
export type SettlementStatus = 1 | 2

export interface RecordInput {
  setlinfo: Row
  his_id: unknown
  his_code: unknown
  status: SettlementStatus
  orgin_setl_id?: unknown
  orginSettleId?: unknown
  /** the settled amount and the bill's discount, for the booking of the bill */
  paymentPrice?: unknown
  discount?: unknown
  discountPrice?: unknown
  insuplc_admdvs?: unknown
}

export interface ChsSettlementRecord {
  chargeId: string
  registrationId: string
  outpatientId: string
  patientId: string
  mdtrtId: string
  psnNo: string
  setlId: string
  orginSettleId: string
  chrgBchno: string
  medfeeSumamt: unknown
  fundPaySumamt: unknown
  psnPartAmt: unknown
  acctPay: unknown
  psnCashPay: unknown
  balc: unknown
  setlTime: string
  status: SettlementStatus
  setlinfoJson: string
  paymentPrice: unknown
  discount: unknown
  discountPrice: unknown
  insuplcAdmdvs: string
}

/** Fields of a person that the stored settlement must not repeat. */
const PRIVATE_FIELDS = ['certno', 'mdtrt_cert_no', 'psn_cert_no', 'tel', 'mobile', 'addr', 'brdy']

/** The record body, or null when the bill or the settlement number is missing (nothing is sent). */
export function settlementRecordBody(input: RecordInput, bill: Row): ChsSettlementRecord | null {
  const { setlinfo, status } = input
  const orgin = toText(firstOf(input.orgin_setl_id, input.orginSettleId))
  const setlId = toText(firstOf(setlinfo.setl_id, status === 2 ? orgin : ''))
  const hisId = toText(input.his_id)
  if (!hisId || !setlId) {
    console.warn('【医保-结算结果落库】缺少收费单主键或结算流水号，跳过')
    return null
  }
  const stored: Row = { ...setlinfo }
  for (const f of PRIVATE_FIELDS) delete stored[f]
  return {
    chargeId: hisId,
    registrationId: toText(firstOf(bill.registrationId, bill.registration_id)),
    outpatientId: toText(firstOf(bill.outpatientId, bill.outpatient_id)),
    patientId: toText(firstOf(bill.patientId, bill.patient_id)),
    mdtrtId: toText(firstOf(setlinfo.mdtrt_id, setlinfo.mdtrtId)),
    psnNo: toText(firstOf(setlinfo.psn_no, setlinfo.psnNo)),
    setlId,
    orginSettleId: orgin || (status === 2 ? setlId : ''),
    chrgBchno: toText(firstOf(input.his_code, setlinfo.chrg_bchno)),
    medfeeSumamt: setlinfo.medfee_sumamt,
    fundPaySumamt: setlinfo.fund_pay_sumamt,
    psnPartAmt: setlinfo.psn_part_amt,
    acctPay: setlinfo.acct_pay,
    psnCashPay: setlinfo.psn_cash_pay,
    balc: setlinfo.balc,
    setlTime: toText(setlinfo.setl_time),
    status,
    setlinfoJson: JSON.stringify(stored),
    paymentPrice: firstOf(input.paymentPrice, setlinfo.medfee_sumamt),
    discount: firstOf(input.discount, 0),
    discountPrice: firstOf(input.discountPrice, 0),
    insuplcAdmdvs: toText(input.insuplc_admdvs),
  }
}

const amount = (v: unknown) => parseDecimal(v) ?? ZERO

/** 报销金额: the medical costs less what was paid wholly by the person, as a number. */
export function reimbursedAmount(setlinfo: Row): number {
  return Number(formatAmount(subtract(amount(setlinfo.medfee_sumamt), amount(setlinfo.fulamt_ownpay_amt))))
}

/** 结算前账户余额: the balance after the settlement plus what the account paid, as a number. */
export function balanceBefore(setlinfo: Row): number {
  return Number(formatAmount(add(amount(setlinfo.balc), amount(setlinfo.acct_pay))))
}
