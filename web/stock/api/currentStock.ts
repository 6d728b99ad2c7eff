// The current stock: its page (with the amount beside the filters), expiry changes and a batch's
// trace codes.
import { get, post, type Query } from '@/stock/api/requests'
import type { PageResult, Id, NumberLike, InventoryBatch } from '@/shell/types'
import type { TraceCodeEntry } from '@/stock/types'

/** A list page with the amount the current-stock page shows beside its filters. */
export interface InventoryPageResult extends PageResult<InventoryBatch> {
  totalPrice?: NumberLike | null
}

/** query condition, pharmacyId, projectType, status, pageNum, pageSize */
export const getPharmacyInventoryPage = (params: Query) =>
  get<InventoryPageResult>('/goods-api/v1/pharmacy/inventory/page', params)
export const updateInventoryExpireTime = (data: { id: Id; endTime: string }) =>
  post('/goods-api/v1/pharmacy/inventory/expireTime', data)
export const getInventoryTraceList = (params: { projectId: Id; batchNo: string }) =>
  get<{ traceCodeList?: TraceCodeEntry[] | null } | null>(
    '/goods-api/v1/codeTrust/inventory/trace/list',
    params,
  )
