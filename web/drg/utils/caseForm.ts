import { parseIdCard } from '@/front-desk/utils/idCard'
import type { DrgDiagnosis, DrgOperation } from '@/drg/types'

/**
 * A resident ID number: a first digit 1-9, five digits, an optional century 18, 19 or 20, two year
 * digits, a month 01-12, a day 01-31, three digits and a last digit or X in either case.
 */
export const ID_CARD_PATTERN = /^[1-9]\d{5}(18|19|20)?\d{2}(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])\d{3}[\dXx]$/

export interface IdCardFill {
  birthDate: string
  /** "1" 男, "2" 女, as the form's choice holds it */
  gender: string
  age: number | ''
}

/** What a valid ID number fills in the case form; null for a number of the wrong form. */
export function fillFromIdCard(idCard: string): IdCardFill | null {
  if (!ID_CARD_PATTERN.test(idCard.trim())) return null
  const info = parseIdCard(idCard)
  const years = /^(\d+)岁/.exec(info.age)
  return {
    birthDate: info.birthday,
    gender: info.gender ? String(info.gender) : '0',
    age: years ? Number(years[1]) : 0,
  }
}

/** Numbers the diagnoses 1..n, the first the main diagnosis. */
export function renumberDiagnoses(rows: DrgDiagnosis[]): DrgDiagnosis[] {
  return rows.map((row, i) => ({
    ...row,
    diagnosisNum: i + 1,
    diagnosisCategory: i === 0 ? 'main_diagnosis' : 'diagnosis',
    primaryDiagnosisFlag: i === 0 ? 1 : 0,
  }))
}

/** Numbers the operations 1..n, the first the main operation. */
export function renumberOperations(rows: DrgOperation[]): DrgOperation[] {
  return rows.map((row, i) => ({
    ...row,
    operationNum: i + 1,
    diagnosisCategory: i === 0 ? 'main_surgical_operation' : 'surgical_operation',
    sign: i === 0 ? 1 : 0,
  }))
}

const DAY_MS = 24 * 60 * 60 * 1000

/** Whole 24-hour periods from admission to discharge ("YYYY-MM-DD HH:mm:ss"); null when either is unreadable. */
export function stayDays(admission: string, discharge: string): number | null {
  const toMs = (t: string) => Date.parse(t.replace(' ', 'T') + 'Z')
  const a = toMs(admission)
  const b = toMs(discharge)
  if (Number.isNaN(a) || Number.isNaN(b)) return null
  return Math.max(0, Math.floor((b - a) / DAY_MS))
}
