import { apiClient } from '@/shell/api/client'
import type { PageResult, Id, InventoryBatch } from '@/shell/types'
import type { DrugControlRow, Warehouse } from '@/pharmacy/types'

// Warehouses and the stock they hold. GETs and the delete send their object as query parameters,
// the other POSTs as the JSON body; every call resolves with the envelope.

type Query = Record<string, unknown>

/** A warehouse stock page also carries the stock value of every matching batch. */
export interface WarehouseInventoryPage extends PageResult<InventoryBatch> {
  totalPrice?: number | string
}

export const getWarehousePage = (params: Query) =>
  apiClient.get<PageResult<Warehouse>>('/goods-api/v1/warehouse/page', { params })
export const saveWarehouse = (data: Warehouse) => apiClient.post('/goods-api/v1/warehouse/save', data)
export const updateWarehouse = (data: Warehouse) => apiClient.post('/goods-api/v1/warehouse/update', data)
export const deleteWarehouse = (params: { id: Id }) =>
  apiClient.post('/goods-api/v1/warehouse/delete', undefined, { params })
export const getWarehouseInventoryPage = (params: Query) =>
  apiClient.get<WarehouseInventoryPage>('/goods-api/v1/warehouse/inventory/page', { params })
export const searchWarehouseInventory = (params: Query) =>
  apiClient.get<InventoryBatch[] | { list: InventoryBatch[] }>('/goods-api/v1/warehouse/inventory/search', {
    params,
  })
export const getWarehouseDrugControl = (params: Query) =>
  apiClient.get<PageResult<DrugControlRow>>('/goods-api/v1/warehouse/inventory/drug/control', { params })
export const setWarehouseStockWarning = (data: {
  projectId: Id
  maxNum?: number | string | null
  num?: number | string | null
  minNum?: number | string | null
}) => apiClient.post('/goods-api/v1/warehouse/inventory/waring', data)
export const getWarehouseInventoryInfo = (params: { warehouseId: Id; condition?: string }) =>
  apiClient.get<InventoryBatch[]>('/goods-api/v1/warehouse/inventory/info', { params })
