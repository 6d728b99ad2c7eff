// The rows of the temperature record list, made from the stored days.
import { toText } from '@/shell/utils/format'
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

function pressure(given: unknown, systolic: unknown, diastolic: unknown): string {
  if (toText(given).includes('/')) return toText(given)
  return toText(systolic) && toText(diastolic) ? `${toText(systolic)}/${toText(diastolic)}` : ''
}

const amount = (r: Row, key: string) => {
  const value = toText(r[`${key}Value`])
  return value ? `${value}${toText(r[`${key}Unit`])}` : ''
}

export function toListRow(r: Row): VitalListRow {
  const drug = toText(r.skinTestDrug)
  const result = toText(r.skinTestResult)
  const treatment = toText(r.specialTreatment)
  const events = Array.isArray(r.eventList) ? (r.eventList as Row[]) : []
  return {
    id: r.id,
    date: toText(r.recordDate),
    event: events.map((e) => toText(e.eventType)).join(','),
    hospitalDays: toText(r.admissionDay),
    postpartumDays: toText(r.postpartumDay),
    postopDays: toText(r.postoperativeDay),
    bloodPressure1: pressure(r.bloodPressure1, r.systolicPressure1, r.diastolicPressure1),
    bloodPressure2: pressure(r.bloodPressure2, r.systolicPressure2, r.diastolicPressure2),
    intake: amount(r, 'intake'),
    stool: amount(r, 'stool'),
    urine: amount(r, 'urine'),
    otherOutput: amount(r, 'other'),
    totalOutput: amount(r, 'output'),
    weight: Number(r.weight) === -1 ? BEDRIDDEN : toText(r.weight),
    allergyTest: drug,
    allergyDrug: drug && drug !== '0' ? (skinTestDrugLabels[drug] ?? drug) : '',
    allergyResult: testResultLabels[result] ?? result,
    height: toText(r.height),
    specialTreatment: specialTreatmentLabels[treatment] ?? treatment,
    drugAllergy: toText(r.drugAllergy),
    remark: toText(r.otherRemark),
    nurse: toText(r.executeNurse),
    record: r,
  }
}
