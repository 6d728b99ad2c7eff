import { apiClient, request } from '@/shell/api/client'
import { getSessionItem, SessionKey } from '@/shell/session'
import type { PageResult, MedicalServiceItem } from '@/shell/types'

// The service catalogue and its dictionary lookups; every call resolves with the envelope.

type Query = Record<string, unknown>

export const getMedicalServicePage = (params: Query) =>
  apiClient.get<PageResult<MedicalServiceItem>>('/goods-api/v1/medical/service/page', { params })
export const getMedicalServiceDetail = (params: { category?: number | string; id: number | string }) =>
  apiClient.get<MedicalServiceItem>('/goods-api/v1/medical/service/detail', { params })
export const saveMedicalService = (data: Partial<MedicalServiceItem>) =>
  apiClient.post('/goods-api/v1/medical/service/save', data)
export const updateMedicalService = (data: Partial<MedicalServiceItem>) =>
  apiClient.post('/goods-api/v1/medical/service/update', data)
export const deleteMedicalService = (data: { id: number | string }) =>
  apiClient.post('/goods-api/v1/medical/service/delete', data)
export const matchMedicalServiceCode = (data: Query) =>
  apiClient.post('/goods-api/v1/medical/service/codeMatching', data)
export const searchPlatformMedicalService = (params: { condition?: string; projectType?: string }) =>
  request({ url: '/dict-api/v1/medical/service/platform/search', method: 'get', params })
export const searchChsMedicalService = (params: { condition?: string }) =>
  apiClient.get('/dict-api/v1/chs/medical/service/search', { params })
export const getProjectClassTree = () => request({ url: '/dict-api/v1/project/class/tree', method: 'get' })
export const getProjectClassList = () => request({ url: '/dict-api/v1/project/class/list', method: 'get' })
export const getProjectClassCode = (params: { typeCode: string }) =>
  apiClient.get('/dict-api/v1/project/class/code', { params })
export const getHisDescription = (params: { condition?: string; projectType?: string }) =>
  apiClient.get('/dict-api/v1/his/description', { params })
export const getDrugManualInfo = (code: string) =>
  apiClient.get(`/dict-api/v1/drug/manual/info/${encodeURIComponent(code)}`)
export const getManufacturersByArea = (params: { area?: string }) =>
  apiClient.get('/merchant-api/v1/manufacturer/enterprise', { params })
export const searchWestChCatalogue = (params: { condition?: string }) =>
  apiClient.get('/dict-api/v1/west/ch/search', { params })
export const matchGoodsCode = (data: Query) => apiClient.post('/goods-api/v1/goods/codeMatching', data)

export type InstitutionLevel = 1 | 2 | 3

export const LEVEL_FIELDS = {
  1: 'firstLevelPrice',
  2: 'secondLevelPrice',
  3: 'thirdLevelPrice',
} as const satisfies Record<InstitutionLevel, keyof MedicalServiceItem>

export const LEVEL_NAMES: Record<InstitutionLevel, string> = { 1: '一级', 2: '二级', 3: '三级' }

function levelOf(value: unknown): InstitutionLevel | undefined {
  if (!value || typeof value !== 'object') return undefined
  const record = value as Record<string, unknown>
  const raw = 'hospitalLevel' in record ? record.hospitalLevel : record.hospital_level
  const level = Number(raw)
  return level === 1 || level === 2 || level === 3 ? level : undefined
}

/** The institution's level from the login, then from the chosen institution; the first valid one. */
export function getInstitutionLevel(): InstitutionLevel | undefined {
  return levelOf(getSessionItem(SessionKey.USER_INFO)) ?? levelOf(getSessionItem(SessionKey.MERCHANT_SHOPS))
}

/** The price the institution charges: its level's price when that is set and not zero, else price. */
export function resolveLevelPrice(
  record: Partial<MedicalServiceItem>,
  level: InstitutionLevel | undefined = getInstitutionLevel(),
): MedicalServiceItem['price'] | undefined {
  if (level) {
    const levelPrice = record[LEVEL_FIELDS[level]]
    if (levelPrice !== undefined && levelPrice !== null && levelPrice !== '' && Number(levelPrice) !== 0)
      return levelPrice
  }
  return record.price
}
