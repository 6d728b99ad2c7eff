// What the ward stations hand the clinical record panels from the chosen stay's detail.
import { toText } from '@/shell/utils/format'
import { normalizePatientBrief } from '@/shell/utils/patientBrief'

type Source = Record<string, unknown>

const objectOr = (v: unknown): Source | null =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Source) : null

export interface StaySource {
  admissionId: number | string
  patientId: string
  gender: string
  /** the vital signs taken at admission */
  vitalSigns: Source | null
}

export function staySourceOf(detail: Source & { admissionId: number | string }): StaySource {
  const brief = normalizePatientBrief(detail)
  return {
    admissionId: detail.admissionId,
    patientId: brief.patientId,
    gender: toText(brief.gender),
    vitalSigns: objectOr(detail.inpatientAdmissionExtModel),
  }
}
