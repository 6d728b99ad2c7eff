// Accepting a delivery: the upstream bills, the purchase trace codes (pulled, scanned, entered by
// hand, reported) and the stock-in booking of the accepted lines.
import { get, post, type Body } from '@/stock/api/requests'
import type { PageResult, Id, NumberLike } from '@/shell/types'
import type { PurchaseOrderLine, StockHolderKind, TraceCodeEntry } from '@/stock/types'

export const getShipOrderList = (data: Body) =>
  post<PageResult<Record<string, unknown>> | Record<string, unknown>[]>(
    '/goods-api/v1/codeTrust/shipOrder/list',
    data,
  )
export const pullShipOrderDetail = (data: Body) =>
  post<Record<string, unknown>>('/goods-api/v1/codeTrust/shipOrder/pullDetail', data)

/** The platform's answer inside a 200 envelope: it may still have failed. */
export interface TraceOutcome {
  success?: boolean
  errorMsg?: string
  [field: string]: unknown
}

export interface TracePullResult extends TraceOutcome {
  savedCodeCount?: NumberLike
}

export interface TraceStatusResult {
  /** only false counts as not all scanned */
  allScanned?: boolean | null
  totalCount?: NumberLike | null
  [field: string]: unknown
}

export interface TraceListResult {
  traceCodeList?: TraceCodeEntry[] | null
  totalCount?: NumberLike | null
  [field: string]: unknown
}

/** A line's codes, a stock-in source's codes of one batch, or a drug's codes of one batch. */
export type TraceListQuery =
  | { purchaseOrderDetailsId: Id }
  | { stockInSourceId: Id; batchNo: string }
  | { projectId: Id; batchNo: string }

export interface ManualTraceSaveResult {
  savedCount?: NumberLike
  skippedCount?: NumberLike
  reverseFailedCount?: NumberLike
  goodsCreatedCount?: NumberLike
  failReasons?: string[] | null
  [field: string]: unknown
}

export interface LineTraceCodes {
  purchaseOrderDetailsId: Id
  /** the code texts */
  traceCodeList: string[]
}

export const pullPurchaseTraceCodes = (data: { purchaseOrderId: Id }) =>
  post<TracePullResult | null>('/goods-api/v1/codeTrust/purchase/trace/pull', data)
export const getPurchaseTraceStatus = (params: { purchaseOrderId: Id }) =>
  get<TraceStatusResult | null>('/goods-api/v1/codeTrust/purchase/trace/status', params)
export const getPurchaseTraceList = (params: TraceListQuery) =>
  get<TraceListResult | null>('/goods-api/v1/codeTrust/purchase/trace/list', params)
export const scanPurchaseTraceCodes = (data: LineTraceCodes) =>
  post('/goods-api/v1/codeTrust/purchase/trace/scan', data)
export const saveManualTraceCodes = (
  data: LineTraceCodes & { batchNo: string; produceDate: string; validEndDate: string },
) => post<ManualTraceSaveResult | null>('/goods-api/v1/codeTrust/purchase/trace/manual/save', data)
export const removePurchaseTraceCodes = (data: LineTraceCodes) =>
  post('/goods-api/v1/codeTrust/purchase/trace/remove', data)
export const reportPurchaseTraceCodes = (data: { purchaseOrderId: Id }) =>
  post<TraceOutcome | null>('/goods-api/v1/codeTrust/purchase/trace/report', data)

/** Books a purchase order's delivery: type 1001, the store kind, the accepted lines. */
export const saveStockIn = (data: {
  id: Id
  pharmacyWarehouseType: StockHolderKind
  type: number
  productList: PurchaseOrderLine[]
}) => post('/goods-api/v1/stock/in/save', data)
