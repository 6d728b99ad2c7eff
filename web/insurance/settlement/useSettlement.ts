// The settlement dialog's logic: the bill taken into the form, the person read, the clinic and
// drugstore sequences, the revocation, the record written to the business server, the goods report
// and the chronic-disease calls. Each step waits for the one before it; a step that fails shows the
// answer's message and ends the sequence, and the next run starts again from the registration.
import { toText } from '@/shell/utils/format'
import { computed, reactive, ref, shallowRef } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
import type { ApiEnvelope, LoginUser, MerchantStore } from '@/shell/types'
import { getSessionItem, SessionKey } from '@/shell/session'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { answered, succeeded } from '@/shell/utils/feedback'
import { getUserDeptList } from '@/shell/api/lookup'
import {
  authECertificate,
  authIdCard,
  authSocialSecurityCard,
  getPsnInfoApi,
  postDrugStoreSettleAccountsBApi,
  postDrugStoreSettleAccountsPreBApi,
  postGoodsSellAApi,
  postOutpatientFeeListUpApi,
  postOutpatientFeeListUpCancelApi,
  postOutpatientMdtrtInfoUpApi,
  postOutpatientPreSettlementApi,
  postOutpatientRegistrationApi,
  postOutpatientSettlementApi,
  postQueryPsnOpspRegApi,
  readSocialSecurityCard,
} from '@/insurance/api/atomic'
import { saveChsSettlement } from '@/insurance/api/chs'
import {
  chronicRepeatedTrace,
  chronicRxUpload,
  chronicSettle,
  chronicTraceCodeUpload,
} from '@/insurance/api/chronic'
import { getChargeInfo, updateTraceCodeStatus } from '@/front-desk/api/charge'
import type { InsuranceRow, OpspRegRow } from '@/insurance/types'
import { buildFeeLines, feeTotal, firstOf, settleAmount } from './feeLines'
import {
  billNumber,
  clinicSettlePayload,
  drugstorePayload,
  feeCancelPayload,
  feeUploadPayload,
  goodsReportRows,
  registrationPayload,
  revocationInfo,
  settledInfo,
  traceIdLists,
  codesWithoutIds,
  storedCodeIds,
  visitPayload,
} from './payloads'
import {
  chronicSettlePayload,
  repeatedTracePayload,
  rxRemovePayload,
  rxUploadPayload,
  traceUploadPayload,
} from './chronic'
import { settlementRecordBody, type RecordInput } from './record'
import { afterClinicRevocation, CHRONIC_MED_TYPE, revokeOnInsurance, settlesAsClinic } from './revocation'
import type { BillLine, FeeLine, Row, SettlementBill, SettlementForm, SettlementResult } from './types'
import { logRequestError } from '@/shell/utils/logError'

/** Medical types whose disease is one of the person's chronic-disease filings. */
export const FILED_MED_TYPES = ['14', '9929']

export interface DoctorOption {
  userId: string | number
  userName: string
  departmentId: string | number
  departmentName: string
}

export interface SettlementHooks {
  /** the institution's designated type, a FixmedinsType value */
  type: () => number
  /** the form's validation; false keeps the sequence from starting */
  validate: () => Promise<boolean>
  /** clears the validation marks before the form is reset */
  clearValidation?: () => void
  close: () => void
}

const formStart = (): SettlementForm => ({
  med_type: '11',
  psn_setlway: '01',
  vali_flag: '1',
  local_insurance_coverage: '1',
  medfee_sumamt: '',
  acct_used_flag: '',
  insutype: '',
  dise_codg: '',
  dise_name: '',
  diag_type: '',
  psn_name: '',
  gend: '',
  age: '',
  main_cond_dscr: '',
  birctrl_type: '',
  birctrl_matn_date: '',
  fund_pay_sumamt: '',
  psn_part_amt: '',
  insuplc_admdvs: '',
})

const resultOf = (res: ApiEnvelope<unknown>): Row =>
  res.result && typeof res.result === 'object' ? (res.result as Row) : {}

const rowsOf = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]) : [])

/** The text of the bill's diagnoses: each code followed by its name, joined by "，". */
export function diagnosisText(list: readonly Row[]): string {
  return list
    .map((d) => `${toText(firstOf(d.hisCode, d.diagnoseCode))}${toText(firstOf(d.hisName, d.diagnoseName))}`)
    .join('，')
}

function institution(): MerchantStore {
  return (getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS) || {}) as MerchantStore
}

export function useSettlement(hooks: SettlementHooks) {
  const form = reactive<SettlementForm>(formStart())
  const bill = shallowRef<SettlementBill>({})
  const billLines = shallowRef<BillLine[]>([])
  const feeLines = shallowRef<FeeLine[]>([])
  const insuRows = shallowRef<InsuranceRow[]>([])
  const idetRows = shallowRef<Row[]>([])
  const filings = shallowRef<OpspRegRow[]>([])
  const doctors = shallowRef<DoctorOption[]>([])
  const preResult = shallowRef<SettlementResult | null>(null)
  const settlement = shallowRef<SettlementResult | null>(null)
  const shown = shallowRef<SettlementResult | null>(null)
  const resultVisible = ref(false)
  const settled = ref(false)
  const busy = reactive({ pre: false, settle: false, revoke: false })
  const voucherNo = ref('')
  const detlcutinfo = shallowRef<unknown>(null)

  const clinic = computed(() => settlesAsClinic(hooks.type()))
  const total = computed(() => feeTotal(feeLines.value))
  const amount = computed(() => settleAmount(total.value, bill.value.orderPrice))
  const hasPerson = computed(() => toText(form.psn_no) !== '')

  /** A bill arrives: its fields in the form, its lines as fee lines, its diagnoses and doctor. */
  function takeBill(data: SettlementBill): void {
    bill.value = data
    Object.assign(form, data)
    const caseContent = (data.caseContent ?? {}) as Row
    const list = rowsOf(caseContent.diagnoseList)
    Object.assign(form, {
      med_type: clinic.value ? '11' : '41',
      code: billNumber(data),
      psn_setlway: '01',
      vali_flag: '1',
      dise_codg: '',
      dise_name: '',
      diagnoseList: list,
      diagnosis: diagnosisText(list),
      doctorChoice:
        data.doctorId !== undefined && data.doctorId !== null && data.doctorId !== ''
          ? `${toText(data.doctorId)}-${toText(data.departmentCode)}`
          : '',
    })
    billLines.value = Array.isArray(data.children) ? [...data.children] : []
    feeLines.value = buildFeeLines(billLines.value, { clinic: clinic.value })
  }

  async function loadDoctors(): Promise<void> {
    if (!clinic.value) return
    const res = await getUserDeptList({ storeId: institution().id })
    if (!answered(res)) return
    // The staff rows name the department as deptId/deptName beside the option's own fields.
    doctors.value = rowsOf(res.result).map((r) => ({
      userId: firstOf(r.userId, r.id) as string | number,
      userName: toText(firstOf(r.userName, r.realName)),
      departmentId: firstOf(r.departmentId, r.deptId) as string | number,
      departmentName: toText(firstOf(r.departmentName, r.deptName)),
    }))
  }

  function chooseDoctor(value: string): void {
    const d = doctors.value.find((o) => `${toText(o.userId)}-${toText(o.departmentId)}` === value)
    if (!d) return
    Object.assign(form, {
      doctorChoice: value,
      doctorId: d.userId,
      doctorName: d.userName,
      departmentCode: d.departmentId,
      dept_code: d.departmentId,
      departmentName: d.departmentName,
      dept_name: d.departmentName,
    })
  }

  // ---- the person ----

  async function queryPerson(query: Row): Promise<void> {
    if (!clickThrottle()) return
    const res = await getPsnInfoApi(query)
    if (!answered(res)) return
    ElMessage.success('查询成功')
    const result = resultOf(res)
    const base = result.baseinfo && typeof result.baseinfo === 'object' ? (result.baseinfo as Row) : {}
    Object.assign(form, base, { mdtrt_cert_type: query.mdtrt_cert_type, mdtrt_cert_no: query.mdtrt_cert_no })
    insuRows.value = rowsOf(result.insuinfo) as InsuranceRow[]
    idetRows.value = rowsOf(result.idetinfo)
  }

  /** 电子凭证 "01", 身份证 "02" (with the certificate asked by its small dialog), 社保卡 "03". */
  async function readPerson(certType: '01' | '02' | '03', cert: Row = {}): Promise<void> {
    try {
      if (certType === '01') {
        const user = (getSessionItem<LoginUser>(SessionKey.USER_INFO) || {}) as LoginUser
        const staff = (user.userInfo ?? {}) as Row
        const store = institution()
        const number = await authECertificate(
          toText(staff.userName),
          toText(staff.hisCode),
          toText(store.mechanismNumber),
          toText(store.regionalNumber),
        )
        if (!number) return
        voucherNo.value = number
        await queryPerson({ mdtrt_cert_type: '01', mdtrt_cert_no: number })
      } else if (certType === '02') {
        const reading: Row = { ...cert, mdtrt_cert_type: '02' }
        if (!toText(reading.certno)) {
          ElMessage.warning('请输入身份证')
          return
        }
        await queryPerson({ ...reading, mdtrt_cert_no: reading.certno })
      } else {
        const number = await readSocialSecurityCard()
        if (!number) return
        await queryPerson({ ...cert, mdtrt_cert_type: '03', certno: '', mdtrt_cert_no: number })
      }
    } catch (error) {
      // The assistant's client has shown what it could; the reading just ends.
      console.error('【医保-人员读取失败】', error instanceof Error ? error.message : '')
    }
  }

  async function loadFilings(announce: boolean): Promise<void> {
    const res = await postQueryPsnOpspRegApi({ psn_no: form.psn_no })
    if (!answered(res)) return
    filings.value = rowsOf(resultOf(res).feedetail) as OpspRegRow[]
    if (announce) ElMessage.success('查询成功')
  }

  /** Choosing the medical type: a filed type needs the person and loads the filings once. */
  async function chooseMedType(value: string): Promise<void> {
    form.med_type = value
    if (!FILED_MED_TYPES.includes(value)) return
    if (!hasPerson.value) {
      ElMessage.warning('请先查询参保信息')
      return
    }
    if (filings.value.length === 0) await loadFilings(false).catch(() => undefined)
  }

  function chooseFiling(code: string): void {
    const f = filings.value.find((r) => toText(r.opsp_dise_code) === code)
    form.dise_codg = toText(f?.opsp_dise_code)
    form.dise_name = toText(f?.opsp_dise_name)
  }

  function setDiagnoses(list: Row[]): void {
    form.diagnoseList = list
    form.diagnosis = diagnosisText(list)
  }

  // ---- the sequences ----

  async function checksPass(): Promise<boolean> {
    if (!clickThrottle()) return false
    if (!hasPerson.value) {
      ElMessage.warning('请先进行人员刷卡操作')
      return false
    }
    if (billLines.value.length === 0) {
      ElMessage.warning('请先选择结算项目')
      return false
    }
    return hooks.validate()
  }

  /** The voucher of the settlement by the form's voucher type; null when there is none. */
  async function settlementVoucher(): Promise<string | null> {
    let voucher: string | null = null
    if (form.mdtrt_cert_type === '01') voucher = voucherNo.value || null
    else if (form.mdtrt_cert_type === '02')
      voucher = await authIdCard(toText(form.certno), toText(form.psn_name))
    else if (form.mdtrt_cert_type === '03')
      voucher = await authSocialSecurityCard(
        `${amount.value}|${toText(form.acct_used_flag)}|0`,
        toText(institution().regionalNumber),
        toText(form.insuplc_admdvs),
      )
    if (voucher) form.mdtrt_cert_no = voucher
    return voucher
  }

  function writeRecord(input: RecordInput): void {
    const body = settlementRecordBody(input, bill.value)
    if (!body) return
    saveChsSettlement(body as unknown as Row).then(
      (res) => {
        if (!succeeded(res)) console.error('【医保-结算结果落库失败】' + toText(res?.message))
      },
      (error: unknown) => logRequestError('【医保-结算结果落库异常】', error),
    )
  }

  const hisId = () => firstOf(bill.value.id, bill.value.chargeId)

  function recordOfSettlement(setlinfo: Row, his_id: unknown): RecordInput {
    return {
      setlinfo,
      his_id,
      his_code: billNumber(bill.value),
      status: 1,
      insuplc_admdvs: form.insuplc_admdvs,
      paymentPrice: amount.value,
      discount: firstOf(bill.value.discount, 0),
      discountPrice: firstOf(bill.value.discountPrice, 0),
    }
  }

  /** 门诊预结算 (final false) and 门诊结算 (final true). */
  async function clinicRun(final: boolean): Promise<void> {
    if (!(await checksPass())) return
    const flag = final ? 'settle' : 'pre'
    busy[flag] = true
    try {
      const reg = await postOutpatientRegistrationApi(registrationPayload(form, bill.value))
      if (!answered(reg)) return
      const visit = resultOf(reg)
      Object.assign(form, { mdtrt_id: visit.mdtrt_id, psn_no: visit.psn_no, ipt_otp_no: visit.ipt_otp_no })
      if (!answered(await postOutpatientMdtrtInfoUpApi(visitPayload(form, bill.value)))) return
      if (form.psn_no && form.mdtrt_id) {
        // An earlier run's upload of the same batch; nothing to cancel is the usual answer.
        await postOutpatientFeeListUpCancelApi(feeCancelPayload(form, bill.value)).catch(() => undefined)
      }
      if (feeLines.value.length === 0) feeLines.value = buildFeeLines(billLines.value, { clinic: true })
      const fee = await postOutpatientFeeListUpApi(feeUploadPayload(form, bill.value, feeLines.value))
      if (!answered(fee)) return
      detlcutinfo.value = resultOf(fee).result
      // The prescription goes to the chronic-disease service before the settlement and stays
      // there if the settlement fails: the next run uploads it again under the same number.
      if (final && form.med_type === CHRONIC_MED_TYPE) void uploadChronicRx()
      if (!final) {
        const pre = await postOutpatientPreSettlementApi(
          clinicSettlePayload(form, bill.value, amount.value, false),
        )
        if (!answered(pre)) return
        const r = resultOf(pre)
        preResult.value = { setlinfo: (r.setlinfo ?? {}) as Row, setldetail: rowsOf(r.setldetail) }
        show(preResult.value)
        return
      }
      if (!(await settlementVoucher())) {
        ElMessage.warning('结算卡密鉴权失败，请再试一次')
        return
      }
      const res = await postOutpatientSettlementApi(clinicSettlePayload(form, bill.value, amount.value, true))
      if (!answered(res)) return
      ElMessage.success('结算提交成功')
      const r = resultOf(res)
      const setlinfo = settledInfo(form, (r.setlinfo ?? {}) as Row, amount.value, true)
      const done: SettlementResult = {
        setlinfo,
        setldetail: rowsOf(r.setldetail),
        detlcutinfo: detlcutinfo.value,
      }
      settlement.value = done
      writeRecord(recordOfSettlement(setlinfo, hisId()))
      settled.value = true
      show(done)
      void reportGoods(setlinfo)
      if (form.med_type === CHRONIC_MED_TYPE) void settleChronic(done)
    } catch (error) {
      console.error('【医保-门诊结算中断】', error instanceof Error ? error.message : '')
    } finally {
      busy[flag] = false
    }
  }

  /** 药店预结算 (final false) and 药店结算 (final true). */
  async function drugstoreRun(final: boolean): Promise<void> {
    if (!(await checksPass())) return
    const flag = final ? 'settle' : 'pre'
    busy[flag] = true
    try {
      if (final && !(await settlementVoucher())) {
        ElMessage.warning('结算卡密鉴权失败，请再试一次')
        return
      }
      const body = drugstorePayload(form, bill.value, feeLines.value, amount.value)
      const res = await (final
        ? postDrugStoreSettleAccountsBApi(body)
        : postDrugStoreSettleAccountsPreBApi(body))
      if (!answered(res)) return
      const r = resultOf(res)
      const answer = (r.setlinfo ?? {}) as Row
      if (!final) {
        ElMessage.success('预结算提交成功')
        preResult.value = { setlinfo: answer, setldetail: rowsOf(r.setldetail), detlcutinfo: r.detlcutinfo }
        settled.value = false
        Object.assign(form, {
          psn_part_amt: answer.psn_part_amt,
          fund_pay_sumamt: answer.fund_pay_sumamt,
          balc: answer.balc,
        })
        show(preResult.value)
        return
      }
      ElMessage.success('结算提交成功')
      const setlinfo = settledInfo(form, answer, amount.value, false)
      const done: SettlementResult = {
        setlinfo,
        setldetail: rowsOf(r.setldetail),
        detlcutinfo: r.detlcutinfo,
      }
      settlement.value = done
      show(done)
      writeRecord(recordOfSettlement(setlinfo, firstOf(bill.value.chargeId, bill.value.id)))
      settled.value = true
    } catch (error) {
      console.error('【医保-药店结算中断】', error instanceof Error ? error.message : '')
    } finally {
      busy[flag] = false
    }
  }

  /** 取消结算 of the settlement shown, after the operator's confirmation. */
  async function revoke(): Promise<void> {
    if (!clickThrottle()) return
    const revoked = settlement.value?.setlinfo
    if (!revoked) return
    try {
      await ElMessageBox.confirm('操作后不可恢复，确认取消结算吗?', '温馨提示', {
        confirmButtonText: '确定',
        cancelButtonText: '取消',
        type: 'warning',
      })
    } catch {
      return
    }
    busy.revoke = true
    try {
      const ask = { setl_id: revoked.setl_id, mdtrt_id: revoked.mdtrt_id, psn_no: revoked.psn_no }
      const res = await revokeOnInsurance(clinic.value, ask)
      if (!answered(res)) return
      ElMessage.success('取消结算提交成功')
      const r = resultOf(res)
      const answer = (r.setlinfo ?? {}) as Row
      writeRecord({
        setlinfo: revocationInfo(form, answer, revoked, clinic.value),
        his_id: hisId(),
        his_code: billNumber(bill.value),
        status: 2,
        orgin_setl_id: revoked.setl_id,
      })
      show({ setlinfo: answer, setldetail: rowsOf(r.setldetail) })
      if (!clinic.value) return
      await afterClinicRevocation(
        feeCancelPayload(form, bill.value),
        form.med_type === CHRONIC_MED_TYPE ? rxRemovePayload(form, bill.value) : null,
      )
    } catch (error) {
      console.error('【医保-取消结算中断】', error instanceof Error ? error.message : '')
    } finally {
      busy.revoke = false
    }
  }

  function show(result: SettlementResult): void {
    shown.value = result
    resultVisible.value = true
  }

  // ---- after the settlement ----

  async function reportGoods(setlinfo: Row): Promise<void> {
    // Narrowed in a list of its own: the chronic-disease sale after it needs every fee line.
    const { lines, rows } = goodsReportRows(feeLines.value, form, bill.value, setlinfo)
    if (rows.length === 0) return
    try {
      const res = await postGoodsSellAApi({ selinfoDetail: rows })
      if (!succeeded(res)) return
      // The codes scanned at the desk reach the dialog as the page's unsaved copies, without ids:
      // their ids are read from the bill as it was saved.
      let stored = new Map<string, number | string>()
      if (codesWithoutIds(lines)) {
        const info = await getChargeInfo({
          id: firstOf(bill.value.chargeId, bill.value.id) as number | string,
        })
        if (succeeded(info)) stored = storedCodeIds(info?.result?.chargeGroups)
      }
      const ids = traceIdLists(lines, stored)
      if (ids.length > 0) await updateTraceCodeStatus(ids).catch(() => undefined)
    } catch (error) {
      console.error('【医保-商品销售上报失败】', error instanceof Error ? error.message : '')
    }
  }

  const chronicOk = (res: ApiEnvelope<unknown> | undefined) => answered(res)

  async function uploadChronicRx(): Promise<void> {
    await chronicRxUpload(rxUploadPayload(form, bill.value, feeLines.value)).then(chronicOk, () => false)
  }

  async function settleChronic(done: SettlementResult): Promise<void> {
    const store = institution()
    const lines = feeLines.value
    const check = repeatedTracePayload(form, lines, store)
    if (check) void chronicRepeatedTrace(check).then(chronicOk, () => false)
    try {
      const res = await chronicSettle(chronicSettlePayload(form, bill.value, lines, done, store))
      if (!chronicOk(res)) return
      const traces = traceUploadPayload(lines, done.setlinfo.medins_setl_id)
      if (traces) await chronicTraceCodeUpload(traces).then(chronicOk, () => false)
    } catch {
      // The business server's client has shown the failure.
    }
  }

  /** Closing: the form back to its start, every result and flag cleared, then `close`. */
  function close(): void {
    hooks.clearValidation?.()
    for (const key of Object.keys(form)) delete form[key]
    Object.assign(form, formStart())
    voucherNo.value = ''
    bill.value = {}
    billLines.value = []
    feeLines.value = []
    insuRows.value = []
    idetRows.value = []
    filings.value = []
    preResult.value = null
    settlement.value = null
    shown.value = null
    resultVisible.value = false
    detlcutinfo.value = null
    settled.value = false
    Object.assign(busy, { pre: false, settle: false, revoke: false })
    hooks.close()
  }

  return {
    form,
    bill,
    billLines,
    feeLines,
    insuRows,
    idetRows,
    filings,
    doctors,
    preResult,
    settlement,
    shown,
    resultVisible,
    settled,
    busy,
    clinic,
    total,
    amount,
    hasPerson,
    takeBill,
    loadDoctors,
    chooseDoctor,
    readPerson,
    chooseMedType,
    loadFilings,
    chooseFiling,
    setDiagnoses,
    clinicRun,
    drugstoreRun,
    revoke,
    close,
  }
}
