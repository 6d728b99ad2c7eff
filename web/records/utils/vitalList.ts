// The rows of the temperature record list, made from the stored days.
import {
  BEDRIDDEN,
  skinTestDrugLabels,
  specialTreatmentLabels,
  testResultLabels,
} from '@/records/constants/temperature'
import type { Row } from '@/records/utils/vitalForm'

export interface VitalListRow {
  id: unknown
  date: string
  /** The event types of the day joined by ",". */
  event: string
  hospitalDays: string
  postpartumDays: string
  postopDays: string
  bloodPressure1: string
  bloodPressure2: string
  intake: string
  stool: string
  urine: string
  otherOutput: string
  totalOutput: string
  weight: string
  allergyTest: string
  allergyDrug: string
  allergyResult: string
  height: string
  specialTreatment: string
  drugAllergy: string
  remark: string
  nurse: string
  /** The stored day itself, for the dialog. */
  record: Row
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v))

function pressure(given: unknown, systolic: unknown, diastolic: unknown): string {
  if (text(given).includes('/')) return text(given)
  return text(systolic) && text(diastolic) ? `${text(systolic)}/${text(diastolic)}` : ''
}

const amount = (r: Row, key: string) => {
  const value = text(r[`${key}Value`])
  return value ? `${value}${text(r[`${key}Unit`])}` : ''
}

export function toListRow(r: Row): VitalListRow {
  const drug = text(r.skinTestDrug)
  const result = text(r.skinTestResult)
  const treatment = text(r.specialTreatment)
  const events = Array.isArray(r.eventList) ? (r.eventList as Row[]) : []
  return {
    id: r.id,
    date: text(r.recordDate),
    event: events.map((e) => text(e.eventType)).join(','),
    hospitalDays: text(r.admissionDay),
    postpartumDays: text(r.postpartumDay),
    postopDays: text(r.postoperativeDay),
    bloodPressure1: pressure(r.bloodPressure1, r.systolicPressure1, r.diastolicPressure1),
    bloodPressure2: pressure(r.bloodPressure2, r.systolicPressure2, r.diastolicPressure2),
    intake: amount(r, 'intake'),
    stool: amount(r, 'stool'),
    urine: amount(r, 'urine'),
    otherOutput: amount(r, 'other'),
    totalOutput: amount(r, 'output'),
    weight: Number(r.weight) === -1 ? BEDRIDDEN : text(r.weight),
    allergyTest: drug,
    allergyDrug: drug && drug !== '0' ? (skinTestDrugLabels[drug] ?? drug) : '',
    allergyResult: testResultLabels[result] ?? result,
    height: text(r.height),
    specialTreatment: specialTreatmentLabels[treatment] ?? treatment,
    drugAllergy: text(r.drugAllergy),
    remark: text(r.otherRemark),
    nurse: text(r.executeNurse),
    record: r,
  }
}
