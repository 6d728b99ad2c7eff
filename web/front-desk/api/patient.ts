// The patient archives of the institution on the business server.
import { request, uploadFile } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'
import type { PatientArchive } from '@/front-desk/types'

const BASE = '/outpatient-api/v1/patient'

export interface PatientListQuery {
  condition?: string
  startTime?: string
  endTime?: string
}

export interface PatientPageQuery {
  pageNum: number
  pageSize: number
  condition?: string
}

/** The patients matching a text (and a creation range): also the admission and name searches. */
export const getPatientList = (params: PatientListQuery) =>
  request<PatientArchive[]>({ url: `${BASE}/list`, method: 'get', params })

export const getPatientPage = (params: PatientPageQuery) =>
  request<PageResult<PatientArchive>>({ url: `${BASE}/page`, method: 'get', params })

export const getPatientInfo = (id: string | number) =>
  request<PatientArchive>({ url: `${BASE}/${encodeURIComponent(String(id))}`, method: 'get' })

/** Creates an archive; the answer is the saved archive with its id and number. */
export const savePatient = (data: PatientArchive) =>
  request<PatientArchive>({ url: `${BASE}/save`, method: 'post', data })

export const updatePatient = (data: PatientArchive) =>
  request({ url: `${BASE}/update`, method: 'post', data })

/** A payment voucher image of a member recharge; the answer is the stored file's URL. */
export function uploadPaymentVoucher(file: File | Blob) {
  const form = new FormData()
  form.append('file', file)
  form.append('folder', 'paymentVoucher')
  return uploadFile(form)
}
