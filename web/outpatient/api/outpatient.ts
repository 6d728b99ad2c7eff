import { apiClient } from '@/shell/api/client'
import type {
  ComplianceRow,
  HistoryRow,
  NumberText,
  OutpatientVisit,
  SaveVisitRequest,
} from '@/outpatient/types'
import type { PageResult } from '@/shell/types'

// The doctor station's calls. GET calls send their object as query parameters, POSTs as the JSON
// body; every call resolves with the envelope.

export const checkInventory = (data: {
  inventoryId: NumberText
  projectId?: NumberText
  count: NumberText
  countUnit: string
}) =>
  apiClient.post<{ isEnough: boolean; message?: string }>(
    '/outpatient-api/v1/outpatient/checkInventory',
    data,
  )

export const getMedicalRecordPage = (params: {
  registrationId: NumberText
  pageNum: number
  pageSize: number
  startTime?: string
  endTime?: string
}) => apiClient.get<PageResult<HistoryRow>>('/outpatient-api/v1/outpatient/medicalRecord/page', { params })

export const getOutpatientInfo = (params: { registrationId: NumberText }) =>
  apiClient.get<OutpatientVisit>('/outpatient-api/v1/outpatient/info', { params })

export const receiveOutpatient = (data: { registrationId: NumberText }) =>
  apiClient.post<{ id: NumberText }>('/outpatient-api/v1/outpatient/reception', data)

export const saveOutpatient = (data: SaveVisitRequest) =>
  apiClient.post<unknown>('/outpatient-api/v1/outpatient/save', data)

/** status 2 finishes the visit, 1 reopens it. */
export const updateOutpatientStatus = (data: { id: NumberText; status: 1 | 2 }) =>
  apiClient.post<unknown>('/outpatient-api/v1/outpatient/updateStatus', data)

/** A whole block ({id}), one line ({projectId}) or several lines ({projectIds}). */
export const deletePrescription = (
  data: { id: NumberText } | { projectId: NumberText } | { projectIds: NumberText[] },
) => apiClient.post<unknown>('/outpatient-api/v1/outpatient/prescription/delete', data)

/** The insurance rule check of the lines under review against the visit's diagnoses. */
export const chsRuleCheck = (data: { mainItemCodes: string[]; diagCodes: string[] }) =>
  apiClient.post<ComplianceRow[]>('/chs-api/v1/chs/ruleVersion/checkRule', data)
