// The record's case types and the fields each one owns.
import type { CaseContent } from '@/outpatient/types'

export const WESTERN = 1
export const CHINESE = 2

/** Fields only a western record has. */
export const WESTERN_FIELDS = [
  'pastHistory',
  'obstetricalHistory',
  'familyHistory',
  'physicalExamination',
  'auxiliaryExamination',
] as const
/** Fields only a Chinese record has (辅助检查 shares auxiliaryExamination with 专科检查). */
export const CHINESE_FIELDS = [
  'chineseExamination',
  'auxiliaryExamination',
  'syndrome',
  'therapy',
  'chineseSyndrome',
] as const

/**
 * The record after switching to `to`: the fields of the type left behind, the diagnosis text and
 * both picked lists emptied (a diagnosis of one kind of medicine is no diagnosis of the other).
 */
export function switchCaseType(form: CaseContent, to: number): CaseContent {
  const next: CaseContent = { ...form, diagnosis: '', diagnoseList: [], syndromeList: [] }
  for (const f of to === CHINESE ? WESTERN_FIELDS : CHINESE_FIELDS) next[f] = ''
  return next
}
