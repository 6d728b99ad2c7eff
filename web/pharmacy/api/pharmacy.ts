import { apiClient } from '@/shell/api/client'
import type { PageResult, Id, InventoryBatch, MedicalServiceItem } from '@/shell/types'
import type {
  DrugCatalogueRow,
  DrugControlRow,
  DrugLibraryEntry,
  GoodsRecord,
  Pharmacy,
} from '@/pharmacy/types'

// Drug records, pharmacies and pharmacy stock. GET calls and the pharmacy delete send their object
// as query parameters, the other POSTs as the JSON body; every call resolves with the envelope.

type Query = Record<string, unknown>

export const getPharmacyPage = (params: Query) =>
  apiClient.get<PageResult<Pharmacy>>('/goods-api/v1/pharmacy/page', { params })
export const getPharmacyList = (params: { category?: number | string } = {}) =>
  apiClient.get<Pharmacy[]>('/goods-api/v1/pharmacy/list', { params })
export const savePharmacy = (data: Partial<Pharmacy>) => apiClient.post('/goods-api/v1/pharmacy/save', data)
export const updatePharmacy = (data: Partial<Pharmacy>) =>
  apiClient.post('/goods-api/v1/pharmacy/update', data)
export const deletePharmacy = (params: { id: Id }) =>
  apiClient.post('/goods-api/v1/pharmacy/delete', undefined, { params })
export const getGoodsPage = (params: Query) =>
  apiClient.get<PageResult<GoodsRecord>>('/goods-api/v1/goods/page', { params })
export const saveGoods = (data: GoodsRecord) => apiClient.post('/goods-api/v1/goods/save', data)
export const updateGoods = (data: GoodsRecord) => apiClient.post('/goods-api/v1/goods/update', data)
export const deleteGoods = (data: { id: Id }) => apiClient.post('/goods-api/v1/goods/delete', data)
export const getGoodsDetail = (params: { id: Id }) =>
  apiClient.get<GoodsRecord>('/goods-api/v1/goods/detail', { params })
export const lookupDrugLibraryByCode = (params: { code: string }) =>
  apiClient.get<DrugLibraryEntry>('/dict-api/v1/drug/library/code', { params })
export const searchDrugCatalogue = (params: Query) =>
  apiClient.get<{ list: DrugCatalogueRow[] }>('/dict-api/v1/his/search', { params })
export const searchGoods = (params: { pharmacyId?: Id; condition?: string }) =>
  apiClient.get<GoodsRecord[]>('/goods-api/v1/goods/search', { params })
export const getGoodsByCode = (params: { code: string }) =>
  apiClient.get<GoodsRecord>('/goods-api/v1/goods/byCode', { params })
export const searchPharmacyInventory = (params: Query) =>
  apiClient.get<InventoryBatch[] | { list: InventoryBatch[] }>('/goods-api/v1/pharmacy/inventory/search', {
    params,
  })
export const getPharmacyDrugControl = (params: Query) =>
  apiClient.get<PageResult<DrugControlRow>>('/goods-api/v1/pharmacy/inventory/drug/control', { params })
export const setPharmacyStockWarning = (data: {
  projectId: Id
  maxNum?: unknown
  num?: unknown
  minNum?: unknown
}) => apiClient.post('/goods-api/v1/pharmacy/inventory/waring', data)
export const adjustPharmacyPrice = (data: { id: Id; retailPrice?: unknown; splitPrice?: unknown }) =>
  apiClient.post('/goods-api/v1/pharmacy/inventory/adjustPrice', data)
export const changePharmacyInventoryStatus = (data: { id: Id; status: number | string }) =>
  apiClient.post('/goods-api/v1/pharmacy/inventory/change', data)
// category: the doctor station's block kind, "1" 检查 to "5" 其他; none searches every service.
export const searchMedicalService = (params: { condition?: string; category?: string }) =>
  apiClient.get<MedicalServiceItem[]>('/goods-api/v1/medical/service/search', { params })
