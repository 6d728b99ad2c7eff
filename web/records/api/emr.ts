// The clinical documents' calls to the business server's emr area. Each call hands the envelope
// back unchanged; none retries or catches: the panel reports failures.
// The stay's diagnoses, operations and temperature days are called through @/orders/api/clinical.
import { request } from '@/shell/api/client'
import type { EmrData, EmrRecord, EmrTemplateNode } from '@/records/utils/emrRecords'
import type { Id } from '@/shell/types'

const BASE = '/emr-api/v1/emr'
const seg = (id: Id) => encodeURIComponent(String(id))

export const getEmrTemplateTree = (visitCode: Id) =>
  request<EmrTemplateNode[]>({ url: `${BASE}/template/treeByCate/${seg(visitCode)}/2`, method: 'get' })

export const getEmrTemplate = (templateId: Id) =>
  request<{ templateName?: string; templateCode?: string; templateUrl?: string; docHtml?: string }>({
    url: `${BASE}/template/${seg(templateId)}`,
    method: 'get',
  })

export const listEmrRecords = (visitCode: Id) =>
  request<EmrRecord[]>({ url: `${BASE}/data/visitCode/${seg(visitCode)}`, method: 'get' })

export const initEmrEdit = (params: { templateId: Id; patientId: Id; inpatientId?: Id }) =>
  request<{ docHtml?: string; docData?: EmrData[]; templateName?: string }>({
    url: `${BASE}/edit/init`,
    method: 'get',
    params,
  })

export interface EmrRecordSave {
  visitCode: Id
  patientId: Id
  deptId?: Id
  templateId: Id
  templateCode?: string
  templateName?: string
  templateUrl?: string
  status: 'DRAFT'
  authorType: 'FORMAL'
  /** sent as the panel's role; the server keeps the login's post instead */
  creatorRole: string
}
export const saveEmrRecord = (data: EmrRecordSave) =>
  request<number | string>({ url: `${BASE}/data/save`, method: 'post', data })

export interface EmrHtmlSave {
  emrId: Id
  htmlId?: Id
  templateId?: Id
  templateCode?: string
  templateName?: string
  docHtml: string
  /** the JSON text of the editor's data, when any */
  docData?: string
  patientId?: Id
}
export const saveEmrHtml = (data: EmrHtmlSave) =>
  request<number | string>({ url: `${BASE}/html/save`, method: 'post', data })

export const getEmrHtml = (emrId: Id) =>
  request<{ id?: Id; docHtml?: string } | null>({ url: `${BASE}/html/emrId/${seg(emrId)}`, method: 'get' })

export const deleteEmrRecords = (ids: Id[]) =>
  request<null>({ url: `${BASE}/data/delete`, method: 'post', data: ids })
