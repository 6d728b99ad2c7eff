// The admission record form: what a stored record fills in, and what a save sends.
import { formatDateTime, toText } from '@/shell/utils/format'

export const RecordType = { WESTERN: 1, CHINESE: 2 } as const
export type RecordTypeCode = (typeof RecordType)[keyof typeof RecordType]

export const VITAL_SIGN_FIELDS = [
  'temperature',
  'pulse',
  'breath',
  'systolicPressure',
  'diastolicPressure',
  'weight',
  'height',
] as const
export type VitalSignField = (typeof VITAL_SIGN_FIELDS)[number]

export const EXAMINATION_FIELDS = [
  ['generalCondition', '一般情况'],
  ['skinMucosa', '皮肤和黏膜'],
  ['headOrgans', '头部及器官'],
  ['neck', '颈部'],
  ['chest', '胸部'],
  ['abdomen', '腹部'],
  ['genitalAnus', '外生殖器及肛门'],
  ['spine', '脊柱'],
  ['limbs', '四肢'],
  ['nervousSystem', '神经系统'],
  ['specialtyExam', '专科检查'],
] as const
export type ExaminationField = (typeof EXAMINATION_FIELDS)[number][0]

const TEXT_FIELDS = [
  'chiefComplaint',
  'presentIllness',
  'pastHistory',
  'allergyHistory',
  'personalHistory',
  'maritalHistory',
  'menstrualHistory',
  'familyHistory',
  'chineseExamination',
  'auxiliaryExamination',
  'syndromeAnalysis',
  'chineseTherapy',
] as const
type TextField = (typeof TEXT_FIELDS)[number]

export type AdmissionRecordForm = {
  inquiryTime: string
  narrator: string
  recordType: RecordTypeCode
  vitalSigns: Record<VitalSignField, string>
  examination: Record<ExaminationField, string>
} & Record<TextField, string>

type Source = Record<string, unknown>

const blankOf = <K extends string>(keys: readonly K[]) =>
  Object.fromEntries(keys.map((k) => [k, ''])) as Record<K, string>

/** A value as the form shows it: a number or a text, anything else empty. */
const shown = (v: unknown) => toText(v)

export function emptyAdmissionRecord(recordType: RecordTypeCode = RecordType.WESTERN): AdmissionRecordForm {
  return {
    inquiryTime: formatDateTime(),
    narrator: '患者本人',
    recordType,
    ...blankOf(TEXT_FIELDS),
    vitalSigns: blankOf(VITAL_SIGN_FIELDS),
    examination: blankOf(EXAMINATION_FIELDS.map(([k]) => k)),
  }
}

export const recordTypeOf = (record: Source | null | undefined): RecordTypeCode =>
  String(record?.recordType) === String(RecordType.CHINESE) ? RecordType.CHINESE : RecordType.WESTERN

/**
 * A stored record in the form. Vital signs and examination findings sit at the record's top level
 * (the breathing rate as breath or breathing); vital signs the form already shows stay.
 */
export function recordToForm(
  record: Source,
  shownVitals?: Record<VitalSignField, string>,
): AdmissionRecordForm {
  const form = emptyAdmissionRecord(recordTypeOf(record))
  for (const k of TEXT_FIELDS) form[k] = shown(record[k])
  form.narrator = shown(record.narrator)
  form.inquiryTime = shown(record.inquiryTime) || formatDateTime()
  for (const [k] of EXAMINATION_FIELDS) form.examination[k] = shown(record[k])
  for (const k of VITAL_SIGN_FIELDS) {
    const stored = k === 'breath' ? (record.breath ?? record.breathing) : record[k]
    form.vitalSigns[k] = shownVitals?.[k] || shown(stored)
  }
  return form
}

/** The admission's vital signs (respiration shown as breath) over the form's. */
export function applyAdmissionVitals(form: AdmissionRecordForm, vitals: Source | null | undefined): void {
  if (!vitals) return
  const from: Record<VitalSignField, unknown> = {
    temperature: vitals.temperature,
    pulse: vitals.pulse,
    breath: vitals.respiration,
    systolicPressure: vitals.systolicPressure,
    diastolicPressure: vitals.diastolicPressure,
    weight: vitals.weight,
    height: vitals.height,
  }
  for (const k of VITAL_SIGN_FIELDS) form.vitalSigns[k] = shown(from[k])
}

/** The record a save sends: every field but the vital signs, the findings at the top level. */
export function formToRecord(form: AdmissionRecordForm): Source {
  const record: Source = {
    inquiryTime: form.inquiryTime,
    narrator: form.narrator,
    recordType: form.recordType,
  }
  for (const k of TEXT_FIELDS) record[k] = form[k]
  for (const [k] of EXAMINATION_FIELDS) record[k] = form.examination[k]
  return record
}
