// The registration forms' rules and mappings: the fee and certificate checks, the insured person
// the insurance dialog hands over, the status labels, and the voucher readings of the quick
// registration. Pure functions, so the dialogs stay wiring.
import { toText } from '@/shell/utils/format'
import { ID_CARD_PATTERN } from '@/front-desk/components/patient/archiveForm'
import { nationList } from '@/front-desk/constants/nation'
import type { PatientArchive } from '@/front-desk/types'
import type { InsuredPerson } from '@/insurance/types'

export { ID_CARD_PATTERN }

const textOf = (v: unknown): string => toText(v).trim()

const FEE_PATTERN = /^\d+(\.\d{1,2})?$/

/** The fee's rules in their order; the first failure's message, or null. */
export function feeError(value: unknown): string | null {
  const text = textOf(value)
  if (text === '') return '请输入费用'
  if (!FEE_PATTERN.test(text)) return '请输入合法金额，最多两位小数'
  if (Number(text) < 0) return '费用不能为负数'
  return null
}

/** The resident ID card, and the certificate type a new form starts with. */
export const RESIDENT_ID_CARD = '01'

/**
 * The patient's certificate number. A resident ID card must have the ID pattern; any other
 * certificate (passport, permit, ...) has numbers of its own form, so it needs only a number.
 */
export function certNoError(idType: unknown, value: unknown): string | null {
  const text = textOf(value)
  if (text === '') return '请输入身份证号'
  const type = textOf(idType) || RESIDENT_ID_CARD
  if (type === RESIDENT_ID_CARD && !ID_CARD_PATTERN.test(text)) return '证件号码格式不正确'
  return null
}

/** The agent's ID number: optional, and a resident ID number when filled. */
export function agentIdError(value: unknown): string | null {
  const text = textOf(value)
  return text === '' || ID_CARD_PATTERN.test(text) ? null : '证件号码格式不正确'
}

/** The insurance's birthday: eight digits become "YYYY-MM-DD", a longer text keeps its day. */
export function birthdayOfBrdy(brdy: unknown): string {
  const text = textOf(brdy)
  if (/^\d{8}$/.test(text)) return `${text.slice(0, 4)}-${text.slice(4, 6)}-${text.slice(6, 8)}`
  return text.length > 10 ? text.slice(0, 10) : text
}

/** 1 男, 2 女; any other code of the insurance (未知, 未说明) is no sex. */
export function genderOfGend(gend: unknown): 1 | 2 | undefined {
  const text = textOf(gend)
  if (text === '1') return 1
  if (text === '2') return 2
  return undefined
}

/** The ethnic group's name of the insurance's code, '' when unknown. */
export const nationOfNaty = (naty: unknown): string => {
  const code = textOf(naty)
  return code ? (nationList.find((n) => n.id === code)?.name ?? '') : ''
}

/** The insured person the registration holds, in the settle steps' camel case. */
export interface ChsPsnInfo {
  psnNo: string
  psnName: string
  certno: string
  insutype: string
  insuplcAdmdvs: string
  mdtrtCertType: string
  mdtrtCertNo: string
  cardSn: string
  gend: string
  brdy: string
  naty: string
  psnCertType: string
  [field: string]: string
}

export function toPsnInfo(person: Partial<InsuredPerson> | null | undefined): ChsPsnInfo {
  const p = person ?? {}
  return {
    psnNo: textOf(p.psn_no),
    psnName: textOf(p.psn_name),
    certno: textOf(p.certno),
    insutype: textOf(p.insutype),
    insuplcAdmdvs: textOf(p.insuplc_admdvs),
    mdtrtCertType: textOf(p.mdtrt_cert_type),
    mdtrtCertNo: textOf(p.mdtrt_cert_no),
    cardSn: textOf(p.card_sn),
    gend: textOf(p.gend),
    brdy: textOf(p.brdy),
    naty: textOf(p.naty),
    psnCertType: textOf(p.psn_cert_type),
  }
}

/** What an insured person writes into the registration's patient. */
export function patientOfPsnInfo(psn: ChsPsnInfo): Partial<PatientArchive> {
  const out: Partial<PatientArchive> = { name: psn.psnName, idCard: psn.certno }
  const gender = genderOfGend(psn.gend)
  if (gender) out.gender = gender
  if (psn.brdy) out.birthday = birthdayOfBrdy(psn.brdy)
  const nation = nationOfNaty(psn.naty)
  if (nation) out.nation = nation
  if (psn.psnCertType) out.idType = psn.psnCertType
  if (psn.insutype) out.insuranceType = psn.insutype
  return out
}

export const registrationStatusLabels: Record<number, string> = {
  0: '待诊',
  1: '就诊中',
  2: '完成',
  3: '退号',
}

const insuranceStatuses: Record<string, { label: string; color?: string }> = {
  CHS_REGISTERED: { label: '已挂号' },
  INFO_UPLOADED: { label: '已上传' },
  FEE_UPLOADED: { label: '已传费' },
  PRE_SETTLED: { label: '预结算' },
  SETTLED: { label: '已结算', color: '#67c23a' },
  FAILED: { label: '异常', color: '#f56c6c' },
}

/** The 医保状态 column: no context and INIT show "—", an unknown status its own text. */
export function insuranceStatusOf(status: unknown): { label: string; color?: string } {
  const s = textOf(status)
  if (s === '' || s === 'INIT') return { label: '—' }
  return insuranceStatuses[s] ?? { label: s }
}

// ---- The quick registration's voucher readings ----

/** The voucher types with the labels of the messages. */
export const MdtrtCertType: Record<string, string> = {
  '01': '医保电子凭证',
  '02': '居民身份证',
  '03': '社会保障卡',
  '04': '刷脸',
  '05': '读身份证',
}

/** The popover's buttons, in their order. */
export const voucherButtons = [
  { type: '01', label: '电子凭证' },
  { type: '04', label: '刷脸' },
  { type: '03', label: '社保卡' },
  { type: '02', label: '身份证' },
  { type: '05', label: '读身份证' },
]

/** An 18-character resident ID with a birth date of the years 19xx or 20xx. */
export const RESIDENT_ID_18 = /^[1-9]\d{5}(19|20)\d{2}(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])\d{3}[\dXx]$/

const NAMED_ID = /^([\u4e00-\u9fa5·]+)[,，]?\s*(\d{17}[\dXx])$/

export const NAMED_ID_ERROR = '格式错误，请按「姓名+18位身份证号」输入，如：张三110101199001011234'

/** "姓名,身份证号" (either comma, blanks allowed) or the name directly before the number. */
export function parseNamedId(text: unknown): { name: string; idCard: string } | null {
  const m = NAMED_ID.exec(textOf(text))
  return m ? { name: m[1], idCard: m[2] } : null
}

/** The message of a reading that failed past its own checks. */
export function readingErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : textOf(error)
  if (message.includes('WebSocket')) return '医保硬件服务未启动，请确认 18889 端口前置机是否运行'
  if (message.includes('连接')) return `医保硬件服务连接失败：${message}`
  return `读卡失败：${message}`
}

/** What the base information of the person query writes into the quick registration. */
export function quickFillOfBaseInfo(base: Record<string, unknown>): Partial<PatientArchive> {
  const out: Partial<PatientArchive> = {}
  if (textOf(base.psn_name)) out.name = textOf(base.psn_name)
  if (textOf(base.certno)) out.idCard = textOf(base.certno)
  // An unknown sex stays unset rather than becoming 男.
  if (textOf(base.gend)) out.gender = genderOfGend(base.gend)
  if (textOf(base.brdy)) out.birthday = birthdayOfBrdy(base.brdy)
  if (base.age !== undefined && base.age !== null) out.age = textOf(base.age)
  const nation = nationOfNaty(base.naty)
  if (nation) out.nation = nation
  return out
}
