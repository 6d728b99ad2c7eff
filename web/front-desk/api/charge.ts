import { apiClient } from '@/shell/api/client'

// The trace codes of the charge lines; every call resolves with the envelope.

type Id = number | string

/** 0 the whole package is sold, 1 it is sold by the smallest unit */
export type SplitFlag = 0 | 1

/** One drug trace code collected on a charge line (stock documents and dispensing add fields). */
export interface TraceCodeEntry {
  id?: Id
  traceCode: string
  /** a SplitFlag (0 or 1); entries read back from the server may carry it as a text */
  splitFlag: number | string
  /** "YYYY-MM-DD HH:mm:ss" */
  createdAt?: string
  /** 1 once the code has come back with a refund */
  returnFlag?: number | string
  [field: string]: unknown
}

/** The charge line the trace-code dialogs work on. */
export interface TraceCodeLine {
  id?: Id
  projectName?: string
  num?: number | string
  unit?: string
  retailUnit?: string
  warehousingUnit?: string
  traceCodeList?: TraceCodeEntry[] | null
  /** the codes already chosen to come back with a refund */
  traceCodes?: string[] | null
  [field: string]: unknown
}

export const saveChargeTraceCodes = (data: { chargeProjectId: Id; traceCodeList: TraceCodeEntry[] }) =>
  apiClient.post('/charge-api/v1/charge/project/traceCode/save', data)
export const getChargeTraceCodeList = (params: { projectId: Id }) =>
  apiClient.get<TraceCodeEntry[]>('/charge-api/v1/charge/project/traceCode/list', { params })
/** Marks codes used after an insurance settlement: one list of trace-code ids per charge line. */
export const updateTraceCodeStatus = (data: Id[][]) =>
  apiClient.post('/charge-api/v1/charge/project/traceCode/status/update', data)
