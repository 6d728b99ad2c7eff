import { apiClient } from '@/shell/api/client'
import type { HistoryRow, NumberText, OutpatientVisit } from '@/outpatient/types'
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
