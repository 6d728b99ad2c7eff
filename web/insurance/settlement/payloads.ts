// What each insurance transaction of the settlement sequences is sent, from the form, the bill and
// the fee lines. Pure functions: the sequences in useSettlement decide when each one goes.
import { formatDateTime, toText } from '@/shell/utils/format'
import { MdtrtSetlType } from '@/insurance/constants/codes'
import { firstOf } from './feeLines'
import type { FeeLine, Row, SettlementBill, SettlementForm } from './types'

/** The bill number: its code, else its order number. */
export const billNumber = (bill: SettlementBill): string => toText(firstOf(bill.code, bill.orderNum))

/**
 * The bill's one prescription number. The charge page gives one per bill line (the record's code,
 * else the bill id, the same on every line of a bill): the bill's own when it has one, else its
 * first line's, else the bill number.
 */
export function billRxno(bill: SettlementBill): string {
  const first = Array.isArray(bill.children) ? bill.children[0] : undefined
  return toText(firstOf(bill.rxno, first?.rxno, billNumber(bill)))
}

const certNo = (form: SettlementForm) => toText(firstOf(form.mdtrt_cert_no, form.certno))
const deptCode = (form: SettlementForm) => toText(firstOf(form.dept_code, form.departmentCode))
const deptName = (form: SettlementForm) => toText(firstOf(form.dept_name, form.departmentName))

export function registrationPayload(form: SettlementForm, bill: SettlementBill): Row {
  return {
    ...form,
    ipt_otp_no: billNumber(bill),
    begntime: toText(firstOf(form.createdAt, bill.createdAt)),
    mdtrt_cert_type: form.mdtrt_cert_type,
    mdtrt_cert_no: certNo(form),
    atddr_no: form.doctorCode,
    dr_name: form.doctorName,
    dept_code: deptCode(form),
    dept_name: deptName(form),
    caty: deptCode(form),
  }
}

export function visitPayload(form: SettlementForm, bill: SettlementBill): Row {
  const list = Array.isArray(form.diagnoseList) ? form.diagnoseList : []
  return {
    mdtrtinfo: {
      mdtrt_id: form.mdtrt_id,
      psn_no: form.psn_no,
      med_type: form.med_type,
      begntime: bill.createdAt,
      main_cond_dscr: form.main_cond_dscr,
      dise_codg: form.dise_codg,
      dise_name: form.dise_name,
      birctrl_type: form.birctrl_type,
      birctrl_matn_date: form.birctrl_matn_date,
    },
    diseinfo: list.map((d, i) => ({
      diag_code: firstOf(d.hisCode, d.diagnoseCode),
      diag_name: firstOf(d.hisName, d.diagnoseName),
      diag_type: form.diag_type,
      diag_dept: deptName(form),
      dise_dor_no: form.doctorCode,
      dise_dor_name: form.doctorName,
      diag_time: bill.createdAt,
      diag_srt_no: i + 1,
      vali_flag: form.vali_flag,
    })),
  }
}

export const feeCancelPayload = (form: SettlementForm, bill: SettlementBill): Row => ({
  psn_no: form.psn_no,
  mdtrt_id: form.mdtrt_id,
  chrg_bchno: billNumber(bill),
})

export function feeUploadPayload(form: SettlementForm, bill: SettlementBill, lines: readonly FeeLine[]): Row {
  return {
    feedetail: lines.map((l) => ({
      ...l,
      chrg_bchno: billNumber(bill),
      mdtrt_id: form.mdtrt_id,
      psn_no: form.psn_no,
      dise_codg: form.dise_codg,
      bilg_dept_codg: deptCode(form),
      bilg_dept_name: deptName(form),
      bilg_dr_codg: form.doctorCode,
      bilg_dr_name: form.doctorName,
      hosp_appr_flag: 1,
    })),
  }
}

/** The clinic pre-settlement; the settlement adds the fields the platform fills itself, empty. */
export function clinicSettlePayload(
  form: SettlementForm,
  bill: SettlementBill,
  amount: string,
  final: boolean,
): Row {
  const body: Row = {
    psn_no: form.psn_no,
    mdtrt_cert_type: form.mdtrt_cert_type,
    mdtrt_cert_no: certNo(form),
    med_type: form.med_type,
    psn_setlway: form.psn_setlway,
    mdtrt_id: form.mdtrt_id,
    acct_used_flag: form.acct_used_flag,
    insutype: form.insutype,
    chrg_bchno: billNumber(bill),
    medfee_sumamt: amount,
  }
  if (final)
    Object.assign(body, {
      invono: '',
      fulamt_ownpay_amt: '',
      overlmt_selfpay: '',
      preselfpay_amt: '',
      inscp_scp_amt: '',
    })
  return body
}

/** The drugstore pre-settlement and settlement (the same body). */
export function drugstorePayload(
  form: SettlementForm,
  bill: SettlementBill,
  lines: readonly FeeLine[],
  amount: string,
  now = formatDateTime(),
): Row {
  return {
    druginfo: {
      ...form,
      mdtrt_cert_type: form.mdtrt_cert_type,
      mdtrt_cert_no: certNo(form),
      begntime: toText(firstOf(bill.createdAt, now)),
      medfee_sumamt: amount,
    },
    drugdetail: [...lines],
  }
}

/** The settled information: the form with the answer's setlinfo over it. */
export function settledInfo(form: SettlementForm, answer: Row, amount: string, clinic: boolean): Row {
  const info: Row = {
    ...form,
    ...answer,
    setl_time: formatDateTime(toText(answer.setl_time) || undefined),
    medfee_sumamt: firstOf(answer.medfee_sumamt, amount),
  }
  if (clinic) info.mdtrt_cert_no = certNo(form)
  return info
}

/** Fields of the revoked drugstore settlement that its revocation record repeats. */
const REVOKED_PERSON_FIELDS = [
  'psn_no',
  'psn_name',
  'psn_type',
  'certno',
  'naty',
  'brdy',
  'gend',
  'age',
  'cvlserv_flag',
  'insutype',
  'med_type',
  'mdtrt_cert_type',
  'psn_cert_type',
  'clr_way',
]

/**
 * The setlinfo of a revocation record: the revocation's answer over the form, so that the form's
 * empty amounts never blank the answer's; a drugstore's also repeats the revoked sale's person.
 */
export function revocationInfo(form: SettlementForm, answer: Row, revoked: Row, clinic: boolean): Row {
  const info: Row = { ...form, ...answer }
  if (!clinic) for (const f of REVOKED_PERSON_FIELDS) info[f] = revoked[f]
  return info
}

/**
 * The goods report of a clinic settlement: the lines with a batch number and a production date, in a
 * list of their own (the dialog's fee lines stay whole for the calls after it).
 */
export function goodsReportRows(
  lines: readonly FeeLine[],
  form: SettlementForm,
  bill: SettlementBill,
  setlinfo: Row,
): { lines: FeeLine[]; rows: Row[] } {
  const reported = lines.filter((l) => toText(l.batchNo) !== '' && toText(l.startTime) !== '')
  const rows = reported.map((l) => ({
    med_list_codg: l.med_list_codg,
    fixmedins_hilist_id: l.medins_list_codg,
    fixmedins_hilist_name: l.medins_list_name,
    fixmedins_bchno: l.batchNo,
    manu_lotnum: l.batchNo,
    bchno: l.batchNo,
    prsc_dr_name: form.doctorName,
    phar_name: form.doctorName,
    phar_prac_cert_no: firstOf(form.certificateNumber, form.doctorCode),
    setl_id: setlinfo.setl_id,
    mdtrt_sn: setlinfo.mdtrt_id,
    psn_cert_type: form.psn_cert_type,
    psn_no: form.psn_no,
    psn_name: form.psn_name,
    certno: form.certno,
    manu_date: l.startTime,
    expy_end: l.endTime,
    rx_flag: '0',
    rxno: billRxno(bill),
    rx_circ_flag: '0',
    finl_trns_pric: l.projectPrice,
    trdn_flag: l.isSeparate,
    rtal_docno: billNumber(bill),
    stoout_no: '',
    drug_trac_codg: '',
    drug_prod_barc: '',
    shelf_posi: '',
    sel_retn_time: '',
    sel_retn_opter_name: '',
    memo: '',
    sel_retn_cnt: l.num,
    MDTRT_SETL_TYPE: MdtrtSetlType.YB,
    drug_trac_info: (l.traceCodeList ?? []).map((c) => ({ drug_trac_codg: c.traceCode })),
  }))
  return { lines: reported, rows }
}

const hasId = (id: unknown): id is number | string => id !== undefined && id !== null && id !== ''

/** Whether some trace code of the lines has no id (the charging page's copy of a code scanned at the desk). */
export const codesWithoutIds = (lines: readonly FeeLine[]): boolean =>
  lines.some((l) => (l.traceCodeList ?? []).some((c) => !hasId(c.id)))

/**
 * One list of trace-code ids per line that has any. A code without an id (scanned at the desk
 * before the charge, so the page's copy never got one) takes the id its bill stored it under, from
 * `stored` (trace code -> id; a code is held once per bill).
 */
export function traceIdLists(
  lines: readonly FeeLine[],
  stored: ReadonlyMap<string, number | string> = new Map(),
): (number | string)[][] {
  return lines
    .map((l) =>
      (l.traceCodeList ?? [])
        .map((c) => (hasId(c.id) ? c.id : stored.get(toText(c.traceCode))))
        .filter(hasId),
    )
    .filter((ids) => ids.length > 0)
}

/** The bill's stored trace codes by their text, from the groups of its charge info. */
export function storedCodeIds(groups: unknown): Map<string, number | string> {
  const out = new Map<string, number | string>()
  for (const g of Array.isArray(groups) ? (groups as Row[]) : []) {
    const lines = Array.isArray(g.projectList) ? (g.projectList as Row[]) : []
    for (const l of lines)
      for (const c of Array.isArray(l.traceCodeList) ? (l.traceCodeList as Row[]) : [])
        if (hasId(c.id) && toText(c.traceCode) !== '') out.set(toText(c.traceCode), c.id)
  }
  return out
}
