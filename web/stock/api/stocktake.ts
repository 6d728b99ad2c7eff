// The stocktaking sheets and the store's stock not yet on a sheet.
import { get, post, postWithId, type Query } from '@/stock/api/requests'
import type { PageResult, Id, InventoryBatch } from '@/shell/types'
import type { StockHolderKind, StocktakeSheet } from '@/stock/types'

export const getStockTakePage = (params: Query) =>
  get<PageResult<StocktakeSheet>>('/goods-api/v1/stock/take/page', params)
export const getStockTake = (id: Id) =>
  get<StocktakeSheet>(`/goods-api/v1/stock/take/${encodeURIComponent(String(id))}`)
/** Creates a sheet for the store; result is the new sheet's id. */
export const saveStockTake = (data: { pharmacyWarehouseId: Id; pharmacyWarehouseType: StockHolderKind }) =>
  post<Id>('/goods-api/v1/stock/take/save', data)
export const updateStockTake = (data: StocktakeSheet) => post('/goods-api/v1/stock/take/update', data)
export const submitStockTake = (data: StocktakeSheet) => post('/goods-api/v1/stock/take/submit', data)
export const auditStockTake = (data: { id: Id; status: number; auditRemark?: string }) =>
  post('/goods-api/v1/stock/take/audit', data)
export const deleteStockTake = (id: Id) => postWithId('/goods-api/v1/stock/take/delete', id)
/** The store's stock rows not yet on the sheet: query condition, id (the sheet). */
export const getNotTakenStock = (params: { condition?: string; id: Id }) =>
  get<{ list?: InventoryBatch[] | null } | InventoryBatch[] | null>(
    '/goods-api/v1/stock/take/not/take',
    params,
  )
