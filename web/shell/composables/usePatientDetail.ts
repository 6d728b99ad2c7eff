// The detail of the stay chosen in the inpatient list (the ward frames and the settlement frame). Choices are numbered: an answer that arrives after
// a newer choice is dropped, so two quick clicks always end on the second patient's detail. The frame
// passes the read in (the nursing station detail of the orders' clinical api): the shell calls no area.
import { shallowRef } from 'vue'
import { ElMessage } from 'element-plus'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { ApiEnvelope, Id, StayRow } from '@/shell/types'

/** The stay's detail as the frame keeps it: the chosen stay's id is its id and admissionId. */
export type PatientDetail = StayRow & { id: Id; admissionId: Id }

/** Reads the detail of one admission. */
export type DetailRead = (admissionId: Id) => Promise<ApiEnvelope<StayRow>>

/**
 * `readDetail`: the request of one stay's detail. `idAsText`: the settlement frame keeps the chosen admission's id as text in the detail; the ward
 * frames keep the row's id as it is.
 */
export function usePatientDetail(
  readDetail: DetailRead,
  report: (detail: PatientDetail | null) => void,
  idAsText = false,
) {
  const selectedPatient = shallowRef<StayRow | null>(null)
  const patientDetail = shallowRef<PatientDetail | null>(null)
  let counter = 0

  async function read(id: number | string) {
    const ticket = ++counter
    try {
      const res = await readDetail(id)
      if (ticket !== counter) return
      if (succeeded(res) && res.result && typeof res.result === 'object') {
        const kept = idAsText ? String(id) : id
        patientDetail.value = { ...res.result, id: kept, admissionId: kept }
        report(patientDetail.value)
      } else {
        patientDetail.value = null
        report(null)
      }
    } catch (err) {
      if (ticket !== counter) return
      logRequestError('获取患者详情失败', err)
      ElMessage.error('获取患者详情失败')
      patientDetail.value = null
    }
  }

  /** A row chosen in the list (or none). */
  function choose(row: StayRow | null) {
    selectedPatient.value = row
    if (!row || row.id === undefined || row.id === null || row.id === '') {
      counter++
      patientDetail.value = null
      report(null)
      return Promise.resolve()
    }
    return read(row.id)
  }

  /** Reads the detail of an admission again. */
  function refreshPatientDetail(admissionId?: number | string) {
    const id = admissionId ?? patientDetail.value?.id ?? selectedPatient.value?.id
    if (id === undefined || id === null || id === '') return Promise.resolve()
    return read(id as number | string)
  }

  /** Drops the patient and the detail (and any answer still on its way). */
  function clear() {
    counter++
    selectedPatient.value = null
    patientDetail.value = null
  }

  /** A detail the page already holds. */
  function hold(detail: Record<string, unknown> | null) {
    counter++
    patientDetail.value = detail ? ({ ...detail } as PatientDetail) : null
  }

  return { selectedPatient, patientDetail, choose, refreshPatientDetail, clear, hold }
}
