// The nursing summary's view of a stay: its basic data and the vital signs taken at admission, each
// "-" when missing.
import { toText, orDash } from '@/shell/utils/format'
import { bedStatusLabels, getGenderTag } from '@/shell/constants/patientCodes'
import { normalizePatientBrief } from '@/shell/utils/patientBrief'

type Source = Record<string, unknown>

const objectOr = (v: unknown): Source =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Source) : {}
const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export interface CareSummary {
  hasPatient: boolean
  inpatientNo: string
  patientName: string
  gender: string
  age: string
  deptName: string
  wardName: string
  bed: string
  /** dark grey for a bed, red for a bed state */
  bedColor: string
  admissionDate: string
  vitals: { temperature: string; pulse: string; respiration: string; bloodPressure: string; weight: string }
}

export function careSummaryOf(patient: Source | null | undefined): CareSummary {
  const p = objectOr(patient)
  const person = objectOr(p.patientDetail)
  // The detail's own bed fields, else its current bed record.
  const brief = normalizePatientBrief(p)
  const bedNo = toText(p.bedNo) || brief.bedNo
  const wardName = toText(p.wardName) || (brief.wardName === '-' ? '' : brief.wardName)
  const bedState = bedStatusLabels[toText(p.bedStatus)]
  const ext = objectOr(p.inpatientAdmissionExtModel)
  return {
    hasPatient: isSet(p.id) || isSet(p.admissionId) || isSet(p.patientId),
    inpatientNo: orDash(p.inpatientNo),
    patientName: orDash(p.patientName ?? person.name),
    gender: getGenderTag(p.gender ?? person.gender).label,
    age: orDash(p.age ?? person.age),
    deptName: orDash(p.deptName),
    wardName: orDash(wardName),
    bed: bedNo ? `${wardName}${bedNo}床` : (bedState ?? '-'),
    bedColor: bedNo ? '#303133' : '#f56c6c',
    admissionDate: orDash(p.admissionDate),
    vitals: {
      temperature: `${orDash(ext.temperature)} ℃`,
      pulse: `${orDash(ext.pulse)}次/分`,
      respiration: `${orDash(ext.respiration)}次/分`,
      bloodPressure: `${orDash(ext.systolicPressure)} / ${orDash(ext.diastolicPressure)} mmHg`,
      weight: `${orDash(ext.weight)} kg`,
    },
  }
}
