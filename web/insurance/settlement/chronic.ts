// What the chronic-disease drug service is sent for the medical type 14: the prescription before
// the settlement, the sale after it with its trace codes, and the removal after a revocation.
import { formatDateTime, toText } from '@/shell/utils/format'
import { firstOf } from './feeLines'
import { billRxno } from './payloads'
import type { FeeLine, Row, SettlementBill, SettlementForm, SettlementResult } from './types'

export interface Institution {
  mechanismNumber?: string
  mechanismName?: string
}

const usageOf = (l: FeeLine) => (l.usageInfo && typeof l.usageInfo === 'object' ? l.usageInfo : null)
const singleDose = (l: FeeLine) => firstOf(usageOf(l)?.doseCount, l.dose)
const frequency = (l: FeeLine) => firstOf(usageOf(l)?.frequency, l.frequency)
const codesOf = (l: FeeLine) => (l.traceCodeList ?? []).map((c) => toText(c.traceCode)).filter(Boolean)

export function rxUploadPayload(
  form: SettlementForm,
  bill: SettlementBill,
  lines: readonly FeeLine[],
  now = formatDateTime(),
): Row {
  const rxno = billRxno(bill)
  return {
    rxInfo: {
      status: 1,
      cDate: toText(firstOf(bill.createdAt, now)),
      personId: form.psn_no,
      idCard: form.certno,
      startDate: bill.createdAt,
      endDate: bill.updatedAt,
      name: form.psn_name,
      // The person's gender comes from the insurance as gend.
      sex: form.gend,
      age: form.age,
      rxNo: rxno,
      diagCode: form.dise_codg,
      diagName: form.dise_name,
      cUser: form.doctorName,
      bilgDrCodg: form.doctorCode,
      bilgDrName: form.doctorName,
    },
    rxDetail: lines.map((l) => ({
      ...l,
      rxno,
      itemCode: l.med_list_codg,
      itemName: l.med_list_name,
      itemNum: l.num,
      packageNum: l.num,
      doseForm: l.deliveryWay,
      useWay: l.deliveryWay,
      drugSpec: l.spec,
      singleDose: singleDose(l),
      takeFrequence: frequency(l),
    })),
  }
}

/** The repeated-trace check, or null when no line carries a trace code. */
export function repeatedTracePayload(
  form: SettlementForm,
  lines: readonly FeeLine[],
  store: Institution,
): Row | null {
  const traceList = lines.map(codesOf).filter((codes) => codes.length > 0)
  if (traceList.length === 0) return null
  return {
    traceCode: traceList[0],
    purChasers: form.psn_name,
    purchasersIdCard: form.certno,
    fixMedinsCode: toText(store.mechanismNumber),
    fixMedinsName: toText(store.mechanismName),
    traceList,
  }
}

export function chronicSettlePayload(
  form: SettlementForm,
  bill: SettlementBill,
  lines: readonly FeeLine[],
  settlement: SettlementResult,
  store: Institution,
  now = formatDateTime(),
): Row {
  const s = settlement.setlinfo
  const rxno = billRxno(bill)
  return {
    drugInfo: {
      psnNo: s.psn_no,
      begnTime: toText(firstOf(s.setl_time, now)),
      medfeeSumamt: s.medfee_sumamt,
      hifpPay: s.hifp_pay,
      fundPaySumamt: s.fund_pay_sumamt,
      insuType: s.insutype,
      setlId: s.setl_id,
      mdtrtId: s.mdtrt_id,
      msgid: s.medins_setl_id,
      medType: s.med_type,
      diseCodg: form.dise_codg,
      diseName: form.dise_name,
      fixMedinsCode: toText(store.mechanismNumber),
      fixMedinsName: toText(store.mechanismName),
    },
    drugDetail: lines.map((l, i) => ({
      feedetlSn: i + 1,
      rxno,
      bilgDrCodg: form.doctorCode,
      bilgDrName: form.doctorName,
      msgid: s.medins_setl_id,
      feeOcurTime: toText(firstOf(l.createdAt, now)),
      medListCodg: l.med_list_codg,
      medListName: l.med_list_name,
      medinsListCodg: l.medins_list_codg,
      medinsListName: l.medins_list_name,
      pric: l.projectPrice,
      useDays: l.days,
      takeFrequence: frequency(l),
      useWay: l.deliveryWay,
      trdnFlag: firstOf(l.isSeparate, 0),
      cnt: l.num,
      num: l.num,
      drugSpec: l.spec,
      projectId: l.id,
      factory: l.companyName,
      nationalNo: l.documentCode,
      batchNo: l.batchNo,
      inventoryId: l.inventoryId,
    })),
    setlinfo: settlement.setlinfo,
    setldetail: settlement.setldetail,
    detlcutinfo: settlement.detlcutinfo,
    his_id: firstOf(bill.id, bill.chargeId),
    his_code: toText(firstOf(bill.code, bill.orderNum)),
    acctPay: s.acct_pay,
    psnCashPay: s.psn_cash_pay,
  }
}

/** The trace-code upload after the sale, or null when no line carries a trace code. */
export function traceUploadPayload(lines: readonly FeeLine[], msgid: unknown): Row | null {
  const traceCodeDetail = lines
    .map((l, i) => codesOf(l).map((traceCode) => ({ feedetlSn: i + 1, msgid, traceCode })))
    .filter((codes) => codes.length > 0)
  return traceCodeDetail.length > 0 ? { traceCodeDetail } : null
}

export const rxRemovePayload = (form: SettlementForm, bill: SettlementBill): Row => ({
  rxno: billRxno(bill),
  diagCode: form.dise_codg,
  personId: form.psn_no,
})
