import { apiClient } from '@/shell/api/client'
import type { TraceCodeEntry } from '@/front-desk/api/charge'
import type { Id, NumberLike } from '@/shell/types'
import type {
  DispenseOperation,
  DispenseRecord,
  DispenseStatus,
  MedicalRecordInfo,
} from '@/pharmacy/dispensing/types'

// The pharmacy's dispense records (module `dispense`); every call resolves with the envelope.

const BASE = '/dispense-api/v1/dispense'

export interface DispenseListQuery {
  condition?: string
  dispenseStatus?: DispenseStatus
  /** "YYYY-MM-DD" */
  startTime?: string
  endTime?: string
}

/** One of the two pharmaceutical services, each set once. */
export type DispenseServiceUpdate = { id: Id; auditStatus: 1 } | { id: Id; deployStatus: 1 }

/** The trace codes of a line as the pharmacist left them in the trace-code dialog. */
export interface DispensedLineCodes {
  id: Id
  traceCodeList: TraceCodeEntry[]
}

export interface DispenseDrugsBody {
  dispenseId: Id
  dispenseProjectIds: Id[]
  /** only the lines whose codes were looked at; the server keeps the others' codes as they are */
  dispenseProjectList?: DispensedLineCodes[]
}

export interface ReturnLine {
  id: Id
  returnNum: NumberLike
  /** the codes coming back with this return, which the server marks returned */
  traceCodeList?: string[]
}

export interface ReturnDrugsBody {
  dispenseId: Id
  dispenseProjectList: ReturnLine[]
}

type Query = Record<string, unknown>

export const getDispenseList = (params: DispenseListQuery) =>
  apiClient.get<DispenseRecord[]>(`${BASE}/list`, { params })
export const getDispense = (id: Id) =>
  apiClient.get<DispenseRecord>(`${BASE}/${encodeURIComponent(String(id))}`)
export const updateDispense = (data: DispenseServiceUpdate) => apiClient.post(`${BASE}/update`, data)
export const dispenseDrugs = (data: DispenseDrugsBody) => apiClient.post(`${BASE}/dispenseDrug`, data)
export const returnDrugs = (data: ReturnDrugsBody) => apiClient.post(`${BASE}/returnDrug`, data)
export const getDispenseRecordList = (params: { id: Id }) =>
  apiClient.get<DispenseOperation[]>(`${BASE}/record/list`, { params })
export const getDispenseDetailPage = (params: Query) => apiClient.get(`${BASE}/detail/page`, { params })
/** The return's row and the codes scanned from the packages that came back, which the server checks. */
export const auditDispenseReturn = (data: { id: Id; traceCodes: string[] }) =>
  apiClient.post(`${BASE}/detail/audit`, data)
export const getDispenseSummaryPage = (params: Query) => apiClient.get(`${BASE}/summary/page`, { params })

// Retail orders brought in from the DRG view service, and the upload of chosen rows' codes.
const RETAIL = '/dispense-api/v1/uploadRetail'
export const getRetailUploadPage = (params: Query) => apiClient.get(`${RETAIL}/page`, { params })
/** ids of detail rows and retail rows in one list (an inpatient detail row's id is "I" and its number, a retail row's "R" and its number) */
export const uploadRetailOrders = (data: { ids: Id[] }) => apiClient.post(`${RETAIL}/upload`, data)
/** up to 100 retail orders as the DRG view service gave them */
export const saveRetailCodeTrace = (data: { list: Record<string, unknown>[] }) =>
  apiClient.post(`${RETAIL}/saveCodeTrace`, data)

/** The outpatient record of a registration, for the dispensing page's patient header. */
export const getMedicalRecordInfo = (params: { registrationId: Id }) =>
  apiClient.get<MedicalRecordInfo>('/outpatient-api/v1/outpatient/medicalRecord/info', { params })
