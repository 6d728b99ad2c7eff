// The insured-person dialog's logic: the three readings, the person query, the three tab queries,
// the confirmation of one insurance row and the reset on closing. Every request and answer goes to
// the console under its tag, masked: the lines are for support and must not carry a person's
// name, ID number or voucher number.
import { reactive, ref, shallowRef } from 'vue'
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import type { ApiEnvelope, LoginUser, MerchantStore } from '@/shell/types'
import { getSessionItem, setSessionItem, SessionKey } from '@/shell/session'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import {
  authECertificate,
  getPsnInfoApi,
  getPsnPriorityInfoApi,
  postQueryPsnOpspRegApi,
  queryPsnFixMedIn,
  readSocialSecurityCard,
} from '@/insurance/api/atomic'
import { maskForLog } from '@/insurance/utils/mask'
import type { InsuranceRow, InsuredPerson, OpspRegRow, PsnBaseInfo } from '@/insurance/types'
import { answered } from '@/shell/utils/feedback'

type Row = Record<string, unknown>

export interface ReadForm {
  mdtrt_cert_type: string
  mdtrt_cert_no: string
  card_sn: string
  psn_cert_type: string
  certno: string
  psn_name: string
}

export interface PriorityForm {
  insutype: string
  med_type: string
  begntime: string
}

export type InsuredTab = 'insu' | 'priority' | 'fixmedin' | 'opsp'

const readFormStart = (): ReadForm => ({
  mdtrt_cert_type: '01',
  mdtrt_cert_no: '',
  card_sn: '',
  psn_cert_type: '01',
  certno: '',
  psn_name: '',
})
const priorityFormStart = (): PriorityForm => ({ insutype: '', med_type: '', begntime: '' })

/** One console line: the tag, then the masked value as JSON. */
export function logMasked(tag: string, value: unknown): void {
  console.info(tag + JSON.stringify(maskForLog(value) ?? null))
}

/** The rows of a list field of an answer's result; anything else is no rows. */
function rowsOf<T = Row>(res: ApiEnvelope<unknown>, field: string): T[] {
  const result = res.result as Row | null | undefined
  const rows = result && typeof result === 'object' ? result[field] : undefined
  return Array.isArray(rows) ? (rows as T[]) : []
}

export interface InsuredPersonEvents {
  confirm: (person: InsuredPerson) => void
  close: () => void
}

export function useInsuredPerson(events: InsuredPersonEvents) {
  const form = reactive<ReadForm>(readFormStart())
  const priorityForm = reactive<PriorityForm>(priorityFormStart())
  const bizAppyType = ref('')
  const baseInfo = ref<PsnBaseInfo>({})
  const insuRows = shallowRef<InsuranceRow[]>([])
  const idetRows = shallowRef<Row[]>([])
  const priorityRows = shallowRef<Row[]>([])
  const fixRows = shallowRef<Row[]>([])
  const opspRows = shallowRef<OpspRegRow[]>([])
  const selected = shallowRef<InsuranceRow | null>(null)
  const activeTab = ref<InsuredTab>('insu')
  const busy = ref(false)
  const tabBusy = ref(false)

  async function queryPerson(query: Row): Promise<void> {
    if (!clickThrottle()) return
    activeTab.value = 'insu'
    Object.assign(priorityForm, priorityFormStart())
    priorityRows.value = []
    busy.value = true
    logMasked('【医保-人员信息查询接口入参】>>', query)
    let res: ApiEnvelope<unknown>
    try {
      res = await getPsnInfoApi(query)
    } finally {
      busy.value = false
    }
    logMasked('【医保-人员信息查询接口响应】>>', res)
    if (!answered(res, '查询失败')) return
    ElMessage.success('查询成功')
    const result = (res.result ?? {}) as Row
    if (result.baseinfo && typeof result.baseinfo === 'object') {
      baseInfo.value = { ...baseInfo.value, ...(result.baseinfo as PsnBaseInfo) }
    }
    insuRows.value = rowsOf<InsuranceRow>(res, 'insuinfo')
    idetRows.value = rowsOf(res, 'idetinfo')
    selected.value = null
  }

  /** 读电子凭证: the voucher of the login's user at the current institution. */
  async function readCertificate(): Promise<void> {
    busy.value = true
    try {
      const user = getSessionItem<LoginUser>(SessionKey.USER_INFO) || null
      const store = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS) || null
      const number = await authECertificate(
        user?.userName ?? '',
        user?.hisCode ?? '',
        store?.mechanismNumber ?? '',
        store?.regionalNumber ?? '',
      )
      busy.value = false
      if (!number) return
      form.mdtrt_cert_no = number
      await queryPerson({ mdtrt_cert_type: form.mdtrt_cert_type || '01', mdtrt_cert_no: number })
    } catch (error) {
      console.error('【医保-电子凭证读取异常】', error instanceof Error ? error.message : '')
      ElMessage.error('医保电子凭证读取异常，请稍后再试')
    } finally {
      busy.value = false
    }
  }

  /** 身份证查询: the number typed into the form. */
  async function queryByIdCard(): Promise<void> {
    const number = form.certno.trim()
    if (!number) {
      ElMessage.warning('请输入身份证')
      return
    }
    form.mdtrt_cert_no = number
    try {
      await queryPerson({
        ...form,
        mdtrt_cert_type: form.mdtrt_cert_type || '02',
        mdtrt_cert_no: number,
      })
    } catch (error) {
      // The assistant's client has already said what it could about the failure.
      console.error('【医保-人员信息查询失败】', error instanceof Error ? error.message : '')
    }
  }

  /** 读社保卡: the card in the reader. */
  async function readCard(): Promise<void> {
    busy.value = true
    try {
      const number = await readSocialSecurityCard()
      busy.value = false
      if (!number) return
      form.mdtrt_cert_no = number
      await queryPerson({
        ...form,
        certno: '',
        mdtrt_cert_type: form.mdtrt_cert_type || '03',
        mdtrt_cert_no: number,
      })
    } catch (error) {
      console.error('【医保-社保卡读取异常】', error instanceof Error ? error.message : '')
      ElMessage.error('社保卡读取异常，请稍后再试')
    } finally {
      busy.value = false
    }
  }

  /** The reading that the voucher type's button performs. */
  function read(): Promise<void> {
    if (form.mdtrt_cert_type === '02') return queryByIdCard()
    if (form.mdtrt_cert_type === '03') return readCard()
    return readCertificate()
  }

  const hasPerson = () => {
    if (baseInfo.value.psn_no) return true
    ElMessage.warning('请先查询参保信息')
    return false
  }

  /** One tab query: the request and answer logged, a failure's message shown, the rows kept. */
  async function tabQuery(
    tags: [string, string],
    send: () => Promise<ApiEnvelope<unknown>>,
    query: Row,
    field: string,
  ): Promise<Row[] | null> {
    tabBusy.value = true
    logMasked(tags[0], query)
    let res: ApiEnvelope<unknown>
    try {
      res = await send()
    } catch (error) {
      console.error(tags[1], error instanceof Error ? error.message : '')
      return null
    } finally {
      tabBusy.value = false
    }
    logMasked(tags[1], res)
    if (!answered(res, '查询失败')) return null
    ElMessage.success('查询成功')
    return rowsOf(res, field)
  }

  async function queryPriority(): Promise<void> {
    if (!hasPerson()) return
    if (!priorityForm.insutype) return void ElMessage.warning('请选择险种类型')
    if (!priorityForm.med_type) return void ElMessage.warning('请选择医疗类别')
    if (!priorityForm.begntime) return void ElMessage.warning('请选择开始时间')
    const query = { psn_no: baseInfo.value.psn_no, ...priorityForm }
    const rows = await tabQuery(
      ['【医保-人员待遇享受查询接口入参】>>', '【医保-人员待遇享受查询接口响应】>>'],
      () => getPsnPriorityInfoApi(query),
      query,
      'psnpriority',
    )
    if (rows) priorityRows.value = rows
  }

  async function queryFixMedIn(): Promise<void> {
    if (!hasPerson()) return
    if (!bizAppyType.value) return void ElMessage.warning('请选择业务申请类型')
    const query = { psn_no: baseInfo.value.psn_no, biz_appy_type: bizAppyType.value }
    const rows = await tabQuery(
      ['【医保-人员定点信息查询接口入参】>>', '【医保-人员定点信息查询接口响应】>>'],
      () => queryPsnFixMedIn(query),
      query,
      'psnfixmedin',
    )
    if (rows) fixRows.value = rows
  }

  async function queryOpspReg(): Promise<void> {
    if (!hasPerson()) return
    const query = { psn_no: baseInfo.value.psn_no }
    const rows = await tabQuery(
      ['【医保-人员慢特病备案查询接口入参】>>', '【医保-慢特病备案查询接口响应】>>'],
      () => postQueryPsnOpspRegApi(query),
      query,
      'feedetail',
    )
    if (rows) opspRows.value = rows
  }

  /** The insured person of an insurance row: the row, the base information over it, the voucher. */
  function personOf(row: InsuranceRow): InsuredPerson {
    return {
      ...row,
      ...baseInfo.value,
      mdtrt_cert_type: form.mdtrt_cert_type,
      mdtrt_cert_no: form.mdtrt_cert_no,
      card_sn: form.card_sn,
      psnOpspRegs: [...opspRows.value],
    }
  }

  function reset(): void {
    Object.assign(form, readFormStart())
    Object.assign(priorityForm, priorityFormStart())
    bizAppyType.value = ''
    baseInfo.value = {}
    insuRows.value = []
    idetRows.value = []
    priorityRows.value = []
    fixRows.value = []
    opspRows.value = []
    selected.value = null
    activeTab.value = 'insu'
  }

  function close(): void {
    reset()
    events.close()
  }

  function select(row: InsuranceRow): void {
    selected.value = row
  }

  /** OK, or a double click on an insurance row (which selects it first). */
  function confirm(row?: InsuranceRow): void {
    if (row) selected.value = row
    if (insuRows.value.length === 0) {
      ElMessage.warning('请先查询参保信息')
      return
    }
    const person = personOf(selected.value ?? insuRows.value[0])
    setSessionItem(SessionKey.INSUPLC_ADMDVS, person.insuplc_admdvs ?? '')
    logMasked('psnInfo>>', person)
    events.confirm(person)
    close()
  }

  return {
    form,
    priorityForm,
    bizAppyType,
    baseInfo,
    insuRows,
    idetRows,
    priorityRows,
    fixRows,
    opspRows,
    selected,
    activeTab,
    busy,
    tabBusy,
    read,
    readCertificate,
    queryByIdCard,
    readCard,
    queryPriority,
    queryFixMedIn,
    queryOpspReg,
    select,
    confirm,
    close,
  }
}
