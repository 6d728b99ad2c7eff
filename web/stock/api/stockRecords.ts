// The stock-in and stock-out records the server writes.
import { get, type Query } from '@/stock/api/requests'
import type { PageResult, Id } from '@/shell/types'
import type { StockInDocument, StockOutDocument } from '@/stock/types'

export const getStockInPage = (params: Query) =>
  get<PageResult<StockInDocument>>('/goods-api/v1/stock/in/page', params)
export const getStockInDetail = (params: { id: Id; condition?: string }) =>
  get<StockInDocument>('/goods-api/v1/stock/in/detail', params)
export const getStockOutPage = (params: Query) =>
  get<PageResult<StockOutDocument>>('/goods-api/v1/stock/out/page', params)
export const getStockOutDetail = (params: { id: Id; condition?: string }) =>
  get<StockOutDocument>('/goods-api/v1/stock/out/detail', params)
