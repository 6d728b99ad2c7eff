import { request } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'
import type {
  AdmissionPageStats,
  InpatientAdmission,
  InpatientPrepayAccount,
  InpatientPrepayRecord,
} from '@/inpatient/types'

// The stays in hospital and their deposit accounts. Every call resolves with the envelope; the
// caller checks the answer.

const BASE = '/inpatient-api/v1/inpatient'

export interface AdmissionQuery {
  deptId?: string
  wardId?: string
  inpatientStatus?: number | string
  paymentType?: string
  condition?: string
  startDate?: string
  endDate?: string
  pageNum: number
  pageSize: number
}

/** The rows of one page and the statistics of the whole filter. */
export const getAdmissionPage = (data: AdmissionQuery) =>
  request<PageResult<InpatientAdmission> & AdmissionPageStats>({
    url: `${BASE}/inpatientAdmission/page`,
    method: 'post',
    data,
  })

export const getAdmission = (id: string | number) =>
  request<InpatientAdmission>({
    url: `${BASE}/inpatientAdmission/${encodeURIComponent(String(id))}`,
    method: 'get',
  })

/** The server issues the inpatient number on the first save. */
export const saveAdmission = (data: InpatientAdmission) =>
  request({ url: `${BASE}/inpatientAdmission/save`, method: 'post', data })

export const updateAdmission = (data: InpatientAdmission) =>
  request({ url: `${BASE}/inpatientAdmission/update`, method: 'post', data })

export const deleteAdmission = (data: { id: string | number }) =>
  request({ url: `${BASE}/inpatientAdmission/delete`, method: 'post', data })

export const getPrepayAccount = (admissionId: string | number) =>
  request<InpatientPrepayAccount>({
    url: `${BASE}/inpatientPrepayAccount/${encodeURIComponent(String(admissionId))}`,
    method: 'get',
  })

/** A deposit (positive amount) or a refund (negative). */
export const savePrepayRecord = (data: InpatientPrepayRecord) =>
  request({ url: `${BASE}/inpatientPrepayRecord/save`, method: 'post', data })
