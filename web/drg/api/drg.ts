import { request } from '@/shell/api/client'
import { DRG_API } from '@/insurance/constants/apiPrefix'
import { succeeded } from '@/shell/utils/feedback'
import type { DrgCase } from '@/drg/types'

// The module `drg`: the DRG cases, the grouper and the analysis on the business server. Each call
// resolves with the envelope; the calling screen checks code 200.

type Query = Record<string, unknown>

const V1 = `${DRG_API}/v1`
const get = <T = unknown>(url: string, params?: Query) => request<T>({ url: V1 + url, method: 'get', params })
const post = <T = unknown>(url: string, data?: unknown, params?: Query) =>
  request<T>({ url: V1 + url, method: 'post', data, params })

/** The DRG version every forecast and save sends. */
export const DRG_VERSION_ID = '2'

export interface PageAnswer<T> {
  list: T[]
  total: number
}

export const getGroupingPage = (query: Query) => get<PageAnswer<DrgCase>>('/drg/grouping/page', query)
export const getGroupingDetail = (id: number | string) =>
  get<DrgCase>(`/drg/grouping/${encodeURIComponent(String(id))}`)
export const forecastGrouping = (groupId: number | string) =>
  post('/drg/grouping/forecast', { groupId, drgVersionId: DRG_VERSION_ID })
export const saveGrouping = (data: Query) =>
  post('/drg/grouping/save', { ...data, drgVersionId: DRG_VERSION_ID })
export const getCostAnalysis = (id: number | string) => get('/drg/grouping/cost/analysis', { id })
export const updateChsDrg = (rows: { setlId: string; chsDrgCode: string; chsDrgName: string }[]) =>
  post('/drg/grouping/updateChsDrg', rows)
export const getAdrgDiagnoses = (query: Query) => get('/adrg/diagnosis', query)
export const getAdrgOperations = (query: Query) => get('/adrg/operation', query)
export const getMccPage = (query: Query) => get('/drg/mcc/page', query)
export const getCcPage = (query: Query) => get('/drg/cc/page', query)
export const saveDiagnoses = (rows: Query[]) => post('/medical/record/diagnosis/saveBatch', rows)
export const updateDiagnosis = (row: Query) => post('/medical/record/diagnosis/update', row)
export const removeDiagnosis = (id: number | string) =>
  post('/medical/record/diagnosis/remove', undefined, { id })
export const saveOperations = (rows: Query[]) => post('/medical/record/operation/saveBatch', rows)
export const updateOperation = (row: Query) => post('/medical/record/operation/update', row)
export const removeOperation = (id: number | string) =>
  post('/medical/record/operation/remove', undefined, { id })
export const previewCaseFile = (form: FormData) =>
  request<PageAnswer<DrgCase>>({
    url: `${V1}/medical/record/repository/preview`,
    method: 'post',
    data: form,
    headers: { 'Content-Type': 'multipart/form-data' },
  })
export const saveCase = (data: Query) => post('/medical/record/repository/save', data)
export const saveCases = (cases: unknown[]) => post('/medical/record/repository/saveBatch/data', cases)
export const getCase = (caseId: number | string) =>
  get<DrgCase>(`/medical/record/repository/${encodeURIComponent(String(caseId))}`)
export const checkAdmissionNo = (admissionNo: string) =>
  get<boolean>('/medical/record/repository/checkAdmissionNo', { admissionNo })
export const getDiseaseGroups = (query: Query) => get('/drg/analysis/diseaseGroup', query)
export const getDiseaseGroupCases = (query: Query) => get('/drg/analysis/diseaseGroup/items', query)

/**
 * The chosen cases in requests of `size` (the server holds a JSON body to 1 MiB): answered as one,
 * the first failing request's answer in place of the success.
 */
export async function saveCasesInBatches(cases: unknown[], size = 500) {
  let last = { code: 200, message: '更新成功', result: null } as Awaited<ReturnType<typeof saveCases>>
  for (let i = 0; i < cases.length; i += size) {
    last = await saveCases(cases.slice(i, i + size))
    if (!succeeded(last)) return last
  }
  return last
}
