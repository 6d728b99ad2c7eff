// The transfer orders between stores, through each step of their way.
import { get, post, postWithId, type Query } from '@/stock/api/requests'
import type { PageResult, Id } from '@/shell/types'
import type { TransferOrder } from '@/stock/types'

export const getTransferPage = (params: Query) =>
  get<PageResult<TransferOrder>>('/goods-api/v1/transfer/page', params)
export const getTransfer = (id: Id) =>
  get<TransferOrder>(`/goods-api/v1/transfer/${encodeURIComponent(String(id))}`)
export const saveTransferIn = (data: TransferOrder) => post('/goods-api/v1/transfer/in/save', data)
export const saveTransferOut = (data: TransferOrder) => post('/goods-api/v1/transfer/out/save', data)
/** Saves a stored order, or rejects (status 4) or revokes (status 5) it with {id, status}. */
export const updateTransfer = (data: TransferOrder) => post('/goods-api/v1/transfer/update', data)
export const submitTransfer = (data: TransferOrder) => post('/goods-api/v1/transfer/submit', data)
export const confirmTransferOut = (data: TransferOrder) => post('/goods-api/v1/transfer/out/confirm', data)
export const transferStockOut = (data: { id: Id }) => post('/goods-api/v1/transfer/stock/out', data)
export const transferStockIn = (data: { id: Id }) => post('/goods-api/v1/transfer/stock/in', data)
export const deleteTransfer = (id: Id) => postWithId('/goods-api/v1/transfer/delete', id)
