// The code sets of the ward screens and of the outpatient screens that show a patient the same way.
// Codes are compared as text: the server sends some as numbers and some as texts.
import type { Option } from '@/shell/constants/options'
import type { CodeTag } from '@/shell/constants/patientCodes'

/** Patient and admission forms. */
export const patientGenderOptions: Option<number>[] = [
  { label: '男', value: 1 },
  { label: '女', value: 2 },
]

/** The gender limit of a drug record. */
export const genderLimitTagOptions: Option<number>[] = [
  { label: '通用', value: 0 },
  { label: '男', value: 1 },
  { label: '女', value: 2 },
]

/** Insurance categories (the values of dictionary CHS_TYPE), keyed by the code as text; "" is none. */
export const insuranceTypeTags: Record<string, CodeTag> = {
  '310': { label: '职工', color: '#3c9eff' },
  '390': { label: '居民', color: '#4aa444' },
  '07': { label: '自费', color: '#676767' },
  '999': { label: '挂账', color: '#e02c0e' },
  '': { label: '-', color: '#676767' },
}

/** The style class of an insurance label. */
export const insuranceClassByLabel: Record<string, string> = {
  居民: 'insurance-resident',
  职工: 'insurance-staff',
  自费: 'insurance-self',
  挂账: 'insurance-credit',
}

export const maritalStatusLabels: Record<number, string> = {
  0: '未知',
  1: '未婚',
  2: '已婚',
}

/**
 * The settlement status as the discharged list's select offers it, in this order. The settlement
 * screens label the same field their own way (1 未封账, 2 待结算, 3 已结算); each keeps its own.
 */
export const settlementStatusOptions: Option<number>[] = [
  { label: '已封账', value: 3 },
  { label: '待结算', value: 1 },
  { label: '已结算', value: 2 },
]

/** The routes on which the inpatient list runs in settlement mode. */
export const SETTLEMENT_PATHS: readonly string[] = ['/inpatient-m/settlement', '/nurse-m/fee-management']

/** The admission status of a stay as the ward list tags it: 1 危, 2 急, 3 一般 (no colour). */
const ADMISSION_STATUS_TAGS: Record<string, CodeTag> = {
  '1': { label: '危', color: '#e02c0e' },
  '2': { label: '急', color: '#bd3497' },
  '3': { label: '一般', color: '' },
}

/** The tag of an admission status; anything else reads "-" without colour. */
export function admissionStatusTags(code: unknown): CodeTag {
  return ADMISSION_STATUS_TAGS[String(code)] ?? { label: '-', color: '' }
}

export interface CareTab {
  name: string
  label: string
}

/** The tabs of the ward frame, in order. */
export const CARE_TABS: readonly CareTab[] = [
  { name: 'orders', label: '医嘱' },
  { name: 'diagnosis', label: '诊断' },
  { name: 'records', label: '病历' },
  { name: 'nursing', label: '护理' },
  { name: 'temperature', label: '体温' },
  { name: 'fee', label: '费用' },
  { name: 'info', label: '信息' },
]

/** A nurse's frame has no fee tab. */
export const NURSE_CARE_TABS: readonly CareTab[] = CARE_TABS.filter((t) => t.name !== 'fee')
