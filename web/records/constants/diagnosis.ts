// The code sets of the inpatient diagnoses, shared with the insurance dialogs and the DRG screens.

/** 入院病情: how clear the condition was when the patient was admitted. */
export const AdmissionCondition = {
  PRESENT: '1',
  UNCONFIRMED: '2',
  UNKNOWN: '3',
  ABSENT: '4',
} as const
export type AdmissionConditionCode = (typeof AdmissionCondition)[keyof typeof AdmissionCondition]

export const admissionConditionOptions: { value: AdmissionConditionCode; label: string }[] = [
  { value: AdmissionCondition.PRESENT, label: '有' },
  { value: AdmissionCondition.UNCONFIRMED, label: '临床未确定' },
  { value: AdmissionCondition.UNKNOWN, label: '情况不明' },
  { value: AdmissionCondition.ABSENT, label: '无' },
]

/** Label to code. */
export const admissionConditionCodes: Record<string, AdmissionConditionCode> = Object.fromEntries(
  admissionConditionOptions.map((o) => [o.label, o.value]),
)

/** Code to label. */
export const admissionConditionLabels: Record<string, string> = Object.fromEntries(
  admissionConditionOptions.map((o) => [o.value, o.label]),
)

/** The class of a listed drug, and of an infectious disease: 0 甲类, 1 乙类, 2 丙类. */
export const DrugClass = { A: 0, B: 1, C: 2 } as const

const drugClassLabels: Record<string, string> = { '0': '甲类', '1': '乙类', '2': '丙类' }

/** The class label; anything else, none included, is 无. */
export function getDrugClassLabel(value: unknown): string {
  if (value === null || value === undefined || value === '') return '无'
  return drugClassLabels[String(value)] ?? '无'
}

export const DiagCategory = { WESTERN: 1, CHINESE: 2 } as const
export type DiagCategoryCode = (typeof DiagCategory)[keyof typeof DiagCategory]

/** The stage every diagnosis write of the ward stations names. */
export const INPATIENT_DIAG_STAGE = 2

/** A Chinese diagnosis: the disease (主病) or one of its syndromes (主证). */
export const ChineseDiagnosisType = { DISEASE: 1, SYNDROME: 2 } as const
