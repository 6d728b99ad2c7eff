import { apiClient } from '@/shell/api/client'
import type { PageResult, Id, NumberLike, InventoryBatch } from '@/shell/types'
import type {
  OpeningDocument,
  PurchaseOrder,
  PurchaseOrderLine,
  PurchasePayment,
  PurchaseReturn,
  StockHolderKind,
  StockInDocument,
  StockOutDocument,
  StocktakeSheet,
  TraceCodeEntry,
  TransferOrder,
} from '@/stock/types'

// The stock documents' calls on the business server: purchase orders with their payments, trace codes
// and stock-in, returns, opening stock, the stock-in and stock-out records, the current stock, transfers
// and stocktaking. List calls send their object as query parameters, saves as the JSON body; the deletes
// take the id as a query parameter. Every call resolves with the envelope.

export { getDocumentNo } from '@/stock/api/documentNo'

type Query = Record<string, unknown>
type Body = Record<string, unknown>

const get = <T>(url: string, params?: Query) => apiClient.get<T>(url, { params })
const post = <T = unknown>(url: string, data?: unknown) => apiClient.post<T>(url, data)
const postWithId = (url: string, id: Id) => apiClient.post(url, undefined, { params: { id } })

/** A list page with the amount the current-stock page shows beside its filters. */
export interface InventoryPageResult extends PageResult<InventoryBatch> {
  totalPrice?: NumberLike | null
}

// --- purchase orders ---------------------------------------------------------------------------

export const getPurchaseOrderPage = (params: Query) =>
  get<PageResult<PurchaseOrder>>('/goods-api/v1/purchase/order/page', params)
export const getPurchaseOrder = (id: Id) =>
  get<PurchaseOrder>(`/goods-api/v1/purchase/order/${encodeURIComponent(String(id))}`)
export const savePurchaseOrder = (data: PurchaseOrder) => post('/goods-api/v1/purchase/order/save', data)
export const updatePurchaseOrder = (data: PurchaseOrder) => post('/goods-api/v1/purchase/order/update', data)
export const submitPurchaseOrder = (data: PurchaseOrder) => post('/goods-api/v1/purchase/order/submit', data)
export const auditPurchaseOrder = (data: { id: Id; status: number; auditRemark?: string }) =>
  post('/goods-api/v1/purchase/order/audit', data)
export const deletePurchaseOrder = (id: Id) => postWithId('/goods-api/v1/purchase/order/delete', id)
/** One drug's purchase history: query projectId, pharmacyWarehouseType, pageNum, pageSize. */
export const getPurchaseHistory = (params: Query) =>
  get<PageResult<PurchaseOrderLine & { supplierName?: string; createdAt?: string }>>(
    '/goods-api/v1/purchase/order/project/detail',
    params,
  )
export const savePurchasePayment = (data: {
  purchaseOrderId: Id
  paymentPrice: NumberLike
  paymentType: string
  payee: string
  remark?: string
}) => post('/goods-api/v1/purchase/order/payment/save', data)
export const getPurchasePaymentList = (params: { purchaseOrderId: Id }) =>
  get<PurchasePayment[] | null>('/goods-api/v1/purchase/order/payment/list', params)
/** The store's stock of the drugs an editor is about to order (the editor's warning list). */
export const getPharmacyInventoryInfo = (params: Query) =>
  get<Record<string, unknown>[] | Record<string, unknown>>('/goods-api/v1/pharmacy/inventory/info', params)

// --- upstream bills and purchase trace codes --------------------------------------------------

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

// --- purchase returns -------------------------------------------------------------------------

export const savePurchaseReturn = (data: Body) => post('/goods-api/v1/purchase/return/save', data)
export const getPurchaseReturnPage = (params: Query) =>
  get<PageResult<PurchaseReturn>>('/goods-api/v1/purchase/return/page', params)
export const getPurchaseReturnDetail = (params: { id: Id }) =>
  get<PurchaseReturn>('/goods-api/v1/purchase/return/detail', params)

// --- opening stock ----------------------------------------------------------------------------

export const getOpeningPage = (params: Query) =>
  get<PageResult<OpeningDocument>>('/goods-api/v1/stock/initial/page', params)
export const getOpening = (id: Id) =>
  get<OpeningDocument>(`/goods-api/v1/stock/initial/${encodeURIComponent(String(id))}`)
export const saveOpening = (data: OpeningDocument) => post('/goods-api/v1/stock/initial/save', data)
export const updateOpening = (data: OpeningDocument) => post('/goods-api/v1/stock/initial/update', data)
export const submitOpening = (data: OpeningDocument) => post('/goods-api/v1/stock/initial/submit', data)
export const auditOpening = (data: { id: Id; status: number; auditRemark?: string }) =>
  post('/goods-api/v1/stock/initial/audit', data)
export const deleteOpening = (id: Id) => postWithId('/goods-api/v1/stock/initial/delete', id)
/** The platform's record of a scanned code for an opening-stock line. */
export const resolveOpeningTraceCode = (data: Body) =>
  post<TraceCodeEntry | Record<string, unknown> | null>(
    '/goods-api/v1/codeTrust/stockInitial/traceCode/resolve',
    data,
  )

// --- stock-in and stock-out records -----------------------------------------------------------

export const getStockInPage = (params: Query) =>
  get<PageResult<StockInDocument>>('/goods-api/v1/stock/in/page', params)
export const getStockInDetail = (params: { id: Id; condition?: string }) =>
  get<StockInDocument>('/goods-api/v1/stock/in/detail', params)
export const getStockOutPage = (params: Query) =>
  get<PageResult<StockOutDocument>>('/goods-api/v1/stock/out/page', params)
export const getStockOutDetail = (params: { id: Id; condition?: string }) =>
  get<StockOutDocument>('/goods-api/v1/stock/out/detail', params)

// --- current stock ----------------------------------------------------------------------------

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

// --- transfers --------------------------------------------------------------------------------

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

// --- stocktaking ------------------------------------------------------------------------------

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
