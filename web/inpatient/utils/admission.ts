// Rules of the admission dialog and the deposit account.
import { toText } from '@/shell/utils/format'
import { compare, formatAmount, isAmount, subtract, toNumber, add } from '@/shell/utils/money'
import type { AdmissionDiagnosisType, InpatientAdmission } from '@/inpatient/types'
import type { DiagnosisItem } from '@/insurance/types'

/** 18 digits, or 17 digits and a final X or x. */
export const ADMISSION_ID_CARD = /^\d{17}[\dXx]$/

/** The diagnosis picker's type and title of each first-diagnosis category. */
export const diagnosisCategories: Record<AdmissionDiagnosisType, { label: string; picker: string }> = {
  '1': { label: '西医诊断', picker: '2' },
  '2': { label: '中医疾病', picker: '4' },
  '3': { label: '中医证候', picker: '3' },
}

/** "A01.001伤寒，B02带状疱疹": each diagnosis as its code followed by its name. */
export function diagnosisText(list: DiagnosisItem[]): string {
  return list
    .map(
      (d) => `${toText(d.hisCode) || toText(d.diagnoseCode)}${toText(d.hisName) || toText(d.diagnoseName)}`,
    )
    .join('，')
}

/** The picked diagnoses of stored JSON text; [] when it is none. */
export function parseDiagnoses(json: unknown): DiagnosisItem[] {
  if (typeof json !== 'string' || json.trim() === '') return []
  try {
    const list: unknown = JSON.parse(json)
    return Array.isArray(list) ? list.filter((d): d is DiagnosisItem => !!d && typeof d === 'object') : []
  } catch {
    return []
  }
}

/** Whole years from the "YYYY-MM-DD" birthday to `today`, with "岁"; "" when not above 0. */
export function fullYearsText(birthday: unknown, today = new Date()): string {
  const m = typeof birthday === 'string' ? /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(birthday) : null
  if (!m) return ''
  let years = today.getFullYear() - Number(m[1])
  const month = today.getMonth() + 1
  if (month < Number(m[2]) || (month === Number(m[2]) && today.getDate() < Number(m[3]))) years--
  return years > 0 ? `${years}岁` : ''
}

/** A bed was assigned: the payment type and the admission route no longer change. */
export const bedAssigned = (a: InpatientAdmission): boolean => Number(a.bedStatus) > 1

/** Numbered by the server: department, ward, time and condition no longer change. */
export const numbered = (a: InpatientAdmission): boolean =>
  typeof a.inpatientNo === 'string'
    ? a.inpatientNo.trim() !== ''
    : a.inpatientNo !== undefined && a.inpatientNo !== null

const amountOf = (v: unknown) => (isAmount(v) ? v : 0)

/** What a refund may pay back: all deposits less what the stay has used. */
export const refundable = (account: { totalAmount?: unknown; usedAmount?: unknown }) =>
  subtract(amountOf(account.totalAmount), amountOf(account.usedAmount))

export const hasRefundable = (account: { totalAmount?: unknown; usedAmount?: unknown }) =>
  compare(refundable(account), 0) > 0

/** The refund record's amount: minus the refundable amount, as a number. */
export const refundAmount = (account: { totalAmount?: unknown; usedAmount?: unknown }) =>
  -toNumber(refundable(account))

/** The receive dialog's balance after the deposit, two decimals. */
export const balanceAfter = (balance: unknown, amount: unknown) =>
  formatAmount(add(amountOf(balance), amountOf(amount)), 2)

/** A deposit is sent only for an amount above 0. */
export const receivable = (amount: unknown) => isAmount(amount) && compare(amount, 0) > 0
