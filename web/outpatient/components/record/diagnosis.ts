// The picked diagnoses of the record and the text they give.
import { toText } from '@/shell/utils/format'
import type { DiagnosisEntry } from '@/outpatient/types'

/** A row of the disease, TCM-disease or syndrome list as the picker holds it. */
export function toDiagnosis(row: Record<string, unknown>): DiagnosisEntry {
  return {
    diagnoseCode: toText(row.diagnoseCode ?? row.code),
    diagnoseName: toText(row.diagnoseName ?? row.name),
  }
}

/** The list with the entry added at its end, unless its code is already picked. */
export const addDiagnosis = (list: DiagnosisEntry[], entry: DiagnosisEntry): DiagnosisEntry[] =>
  list.some((d) => d.diagnoseCode === entry.diagnoseCode) ? list : [...list, entry]

/** The record's diagnosis text: each code directly followed by its name, joined by "， ". */
export const diagnosisText = (list: DiagnosisEntry[]): string =>
  list.map((d) => `${d.diagnoseCode}${d.diagnoseName}`).join('， ')
