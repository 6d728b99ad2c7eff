// The purchase orders' calls: the orders with their payments and a drug's purchase history, the
// store's stock the editor warns with, and the purchase returns.
import { get, post, postWithId, type Query, type Body } from '@/stock/api/requests'
import type { PageResult, Id, NumberLike } from '@/shell/types'
import type { PurchaseOrder, PurchaseOrderLine, PurchasePayment, PurchaseReturn } from '@/stock/types'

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
export const savePurchaseReturn = (data: Body) => post('/goods-api/v1/purchase/return/save', data)
export const getPurchaseReturnPage = (params: Query) =>
  get<PageResult<PurchaseReturn>>('/goods-api/v1/purchase/return/page', params)
export const getPurchaseReturnDetail = (params: { id: Id }) =>
  get<PurchaseReturn>('/goods-api/v1/purchase/return/detail', params)
