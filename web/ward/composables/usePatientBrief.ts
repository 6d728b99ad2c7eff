import { computed, toValue, type ComputedRef, type MaybeRefOrGetter } from 'vue'
import { normalizePatientBrief } from '@/ward/utils/patientBrief'
import type { PatientBriefView } from '@/ward/types'

/** The brief view of a record, read anew whenever the record (or anything inside it) changes. */
export function usePatientBrief(record: MaybeRefOrGetter<unknown>): ComputedRef<PatientBriefView> {
  return computed(() => normalizePatientBrief(toValue(record)))
}
