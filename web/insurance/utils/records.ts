// The rules of the insurance settlement list that need no screen: the cells, a row's status, the
// bill handed to the settlement dialog and the statement file the assistant answers.
import { toText } from '@/shell/utils/format'
import {
  compare,
  divide,
  formatAmount,
  multiply,
  parseDecimal,
  subtract,
  toPlainText,
  ZERO,
} from '@/shell/utils/money'
import { PaymentType } from '@/front-desk/constants/charge'
import type { ChargeBill, ChargeGroup, ChargeItem } from '@/front-desk/types'
import type { ChsSettlementRow, ChsSettlementStatus } from '@/insurance/api/records'
import { firstOf } from '@/insurance/settlement/feeLines'
import type { BillLine, Row, SettlementBill } from '@/insurance/settlement/types'

export const EMPTY_CELL = '--'

export const SettleStatus = { WAITING: 0, SETTLED: 1, REVOKED: 2 } as const

export const settleStatusTags: Record<
  ChsSettlementStatus,
  { label: string; type: 'warning' | 'success' | 'info' }
> = {
  0: { label: '待结算', type: 'warning' },
  1: { label: '已结算', type: 'success' },
  2: { label: '已撤销', type: 'info' },
}

/** The status buttons above the list; ALL sends no settleStatus. */
export const statusFilters: { value: 'ALL' | ChsSettlementStatus; label: string }[] = [
  { value: 'ALL', label: '全部' },
  { value: 0, label: '待结算' },
  { value: 1, label: '已结算' },
  { value: 2, label: '已撤销' },
]

/** A row's status: 1 or 2 when it says so (as a number or its text), anything else 待结算. */
export function statusOf(value: unknown): ChsSettlementStatus {
  if (typeof value !== 'number' && typeof value !== 'string') return 0
  if (typeof value === 'string' && value.trim() === '') return 0
  const n = Number(value)
  return n === 1 || n === 2 ? n : 0
}

/** A listed row with its status as a number and the lookup failure as a flag. */
export function normalizeRow(raw: Row): ChsSettlementRow {
  return {
    ...raw,
    chargeId: raw.chargeId as number | string,
    settleStatus: statusOf(raw.settleStatus),
    settleLookupFailed: raw.settleLookupFailed === true || raw.settleLookupFailed === 'true',
  }
}

/** Any cell: its text, "--" when empty. */
export const cellText = (v: unknown): string => toText(v).trim() || EMPTY_CELL

/** An amount with two decimals; "--" when empty or not a number. */
export const amountText = (v: unknown): string => formatAmount(v, 2, EMPTY_CELL)

const genders: Record<string, string> = { '1': '男', '2': '女', '0': '未知' }

export function genderText(v: unknown): string {
  const t = toText(v).trim()
  if (!t) return EMPTY_CELL
  return genders[t] ?? t
}

/** 就诊号: the visit number, else the registration id. */
export const visitNoText = (row: ChsSettlementRow): string =>
  cellText(firstOf(row.outpatientCode, row.registrationId))

/** A coded cell: the name the server gave, else the dictionary label of the code. */
export function codedText(name: unknown, code: unknown, labels: Record<string, string>): string {
  return cellText(firstOf(name, labels[toText(code)]))
}

/** The confirmation before a settlement is started (a first one, or again after a revocation). */
export function startQuestion(row: ChsSettlementRow): { title: string; message: string } {
  const who = `患者：${cellText(row.patientName)}，收费单号：${cellText(row.code)}`
  if (row.settleStatus === SettleStatus.REVOKED) {
    return { title: '重新结算确认', message: `${who}。上次结算已撤销，确认重新发起医保结算？` }
  }
  return {
    title: '医保结算确认',
    message: `${who}，金额：${formatAmount(row.totalPrice)} 元。确认发起医保结算？`,
  }
}

/**
 * Line statuses a settlement takes: awaiting, being charged, charged and the refund asked for (8).
 * A refunded line (4) was paid back and is not the insurance's to settle; returned (0) and closed (5)
 * lines never were.
 */
export const SETTLED_LINE_STATUSES = [1, 2, 3, 8]

const MAX_NAMES = 5
const nameList = (names: string[]) => names.slice(0, MAX_NAMES).join('、')

const decimalOr = (v: unknown) => parseDecimal(v) ?? ZERO

/** The goods classes that are materials, not drugs: they carry no trace code. */
const MATERIAL_CLASSES = ['MEDICAL_CONSUMABLES', 'HEALTH_MATERIALS']

/** A drug of the bill: a goods line that is no material, and every line of the desk's herbs. */
function isDrugLine(line: ChargeItem, group: ChargeGroup): boolean {
  if (MATERIAL_CLASSES.includes(toText(line.projectCategory))) return false
  return Number(line.projectType) === 1 || Number(group.type) === 5
}

/** A line with a trace code of its own or in its list. */
function hasTraceCodes(line: ChargeItem): boolean {
  if (toText(line.traceCode).trim() !== '') return true
  const list = Array.isArray(line.traceCodeList) ? line.traceCodeList : []
  return list.some((c) => toText((c as { traceCode?: unknown } | null)?.traceCode).trim() !== '')
}

/**
 * What is left of a line for the insurance: its whole quantity (a desk herb's per-dose count times
 * the doses, which the server answers as totalCount) less what was refunded, and the share of the
 * line's amount that quantity keeps, rounded to the fen as the refunds leave it. Null when nothing
 * is left. An insured bill is paid without a discount, so the line's amount is what it was paid.
 */
export function remainingOf(line: ChargeItem): { num: string; amount: string } | null {
  const whole = decimalOr(firstOf(line.totalCount, line.num))
  const refunded = decimalOr(firstOf(line.refundedNum, line.refundNum))
  const left = subtract(whole, refunded)
  if (compare(left, 0) <= 0) return null
  const amount =
    compare(refunded, 0) === 0 || compare(whole, 0) === 0
      ? formatAmount(line.countPrice)
      : formatAmount(divide(multiply(decimalOr(line.countPrice), left), whole, 2))
  return { num: toPlainText(left), amount }
}

/**
 * The bill the settlement dialog settles, from the charge and its list row: each line with what is
 * left of it (a bill settled again after a partial refund is settled for what it still holds).
 * Throws an Error whose message is the operator's: a bill not paid by the insurance, one with
 * nothing to settle, lines without an insurance code, drug lines (herbs included) without trace
 * codes: the insurance takes no drug sale without its trace codes.
 */
export function buildSettlementBill(charge: ChargeBill, row: ChsSettlementRow): SettlementBill {
  if (Number(charge.paymentType) !== PaymentType.INSURANCE) {
    throw new Error('该收费单不是医保支付方式，无法发起医保结算')
  }
  const missingCode: string[] = []
  const missingTrace: string[] = []
  const kept: BillLine[] = []
  const rxno = toText(firstOf(charge.outpatientCode, charge.id))
  const groups: ChargeGroup[] = Array.isArray(charge.chargeGroups) ? charge.chargeGroups : []
  for (const group of groups) {
    const lines = Array.isArray(group.projectList) ? group.projectList : []
    for (const line of lines) {
      if (!SETTLED_LINE_STATUSES.includes(Number(line.status))) continue
      if (toText(line.chsCode) === '') {
        missingCode.push(toText(firstOf(line.projectName, line.projectCode)) || '未知项目')
        continue
      }
      const left = remainingOf(line)
      if (!left) continue
      if (isDrugLine(line, group) && !hasTraceCodes(line))
        missingTrace.push(toText(line.projectName) || '未知药品')
      kept.push({
        ...(line as BillLine),
        num: left.num,
        chargeId: charge.id,
        rxno,
        projectPrice: line.price,
        projectCount: left.amount,
        usageInfo: group.usageInfo ?? null,
      })
    }
  }
  if (kept.length === 0) throw new Error('该收费单没有可结算的收费明细')
  if (missingCode.length > 0) throw new Error(`以下项目缺少医保编码，无法结算：${nameList(missingCode)}`)
  if (missingTrace.length > 0) throw new Error(`以下药品未采集追溯码，无法结算：${nameList(missingTrace)}`)

  const registration = (charge.registration ?? {}) as Row
  const patient = (registration.patient ?? {}) as Row
  const medicalRecord = (charge.medicalRecord ?? {}) as Row
  const total = Number(charge.totalPrice)
  return {
    ...registration,
    id: charge.id,
    chargeId: charge.id,
    code: toText(charge.code),
    ipt_otp_no: toText(charge.code),
    orderPrice: toText(charge.totalPrice) !== '' && Number.isFinite(total) ? total : 0,
    createdAt: charge.createdAt,
    paymentPrice: charge.paymentPrice,
    discount: charge.discount,
    discountPrice: charge.discountPrice,
    registrationId: firstOf(charge.registrationId, row.registrationId) as string | number,
    outpatientId: firstOf(charge.outpatientId, row.outpatientId) as string | number,
    patientId: firstOf(charge.patientId, row.patientId) as string | number,
    patient: registration.patient,
    psn_name: toText(firstOf(patient.patientName, patient.name, row.patientName)),
    certno: toText(firstOf(patient.certNo, patient.idCard, row.certNo)),
    mobile: firstOf(patient.mobile, registration.mobile),
    caseContent: medicalRecord.caseContent,
    mdtrt_cert_type: toText(firstOf(patient.certType, row.certType, '01')),
    children: kept,
  }
}

export const STATEMENT_FAILED = '结算单打印失败'

/** The message of a JSON body, or null when it is none. */
function messageOf(body: string): string | null {
  try {
    const parsed: unknown = JSON.parse(body)
    if (parsed && typeof parsed === 'object') return toText((parsed as Row).message) || null
  } catch {
    // not JSON
  }
  return null
}

const isBlob = (v: unknown): v is Blob => typeof Blob !== 'undefined' && v instanceof Blob

/** The answer's file: its data when the client handed back the whole response, else the answer. */
function fileOf(answer: unknown): unknown {
  if (answer && typeof answer === 'object' && 'data' in answer && 'headers' in answer) {
    return (answer as { data: unknown }).data
  }
  return answer
}

async function readText(blob: Blob): Promise<string> {
  return new TextDecoder().decode(await blob.arrayBuffer())
}

/**
 * The statement as a PDF, checked by its type and its first bytes; anything else throws the message
 * to show: a refusal's own (a JSON body), else "结算单打印失败". Nothing but a PDF is ever shown.
 */
export async function statementPdf(answer: unknown): Promise<Blob> {
  const file = fileOf(answer)
  if (!isBlob(file)) {
    const message = file && typeof file === 'object' ? toText((file as Row).message) : ''
    throw new Error(message || STATEMENT_FAILED)
  }
  const type = file.type.toLowerCase()
  if (type.includes('json')) {
    throw new Error(messageOf(await readText(file)) ?? STATEMENT_FAILED)
  }
  if (type.split(';')[0].trim() !== 'application/pdf') throw new Error(STATEMENT_FAILED)
  const head = await readText(file.slice(0, 5))
  if (head !== '%PDF-') throw new Error(STATEMENT_FAILED)
  return file
}

/** A detail of the settlement: the first non-empty of the insurance's field and the row's, else "--". */
export function detailText(setlinfo: Row, key: string, rowValue?: unknown, amount = false): string {
  const v = firstOf(setlinfo[key], rowValue)
  return amount ? amountText(v) : cellText(v)
}
