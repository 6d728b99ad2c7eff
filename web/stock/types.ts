// The stock documents as the business server sends and takes them: purchase orders with their lines,
// payments and returns, opening-stock documents, the stock-in and stock-out documents the server writes,
// the batches they create, and the trace codes held on lines and in stock. Counts and prices travel as
// numbers or their texts; amounts on screen go through the shell's money module.
import type { Id, NumberLike } from '@/shell/types'

/** 1 药房, 2 仓库 (the code set StockHolderType). */
export type StockHolderKind = 1 | 2

/** The store fields every document carries. */
export interface StoreRef {
  pharmacyWarehouseId?: Id
  pharmacyWarehouseName?: string
  /** a StockHolderKind; some answers send it as a text */
  pharmacyWarehouseType?: NumberLike
}

/**
 * One package's drug trace code on a document line or in stock (the charging side keeps its own entry).
 * `status` is a TraceCodeStatus; the platform fields come with codes pulled from an upstream bill or
 * resolved for an opening-stock line.
 */
export interface TraceCodeEntry {
  id?: Id
  traceCode: string
  /** "YYYY-MM-DD HH:mm:ss", when it was added on the screen */
  createdAt?: string
  /** remaining pieces of this package in minimum units (opening stock) */
  num?: NumberLike | null
  status?: NumberLike
  statusName?: string
  produceBatchNo?: string
  produceDate?: string
  validEndDate?: string
  packageSpec?: string
  prepnSpec?: string
  /** 码数量 */
  codeLevel?: NumberLike
  physicName?: string
  productEntName?: string
  prodName?: string
  prepnAmount?: NumberLike
  preparationsUnit?: string
  pkgUnitDesc?: string
  leastPrepnAmount?: NumberLike
  leastPkgAmount?: NumberLike
  pkgAmount?: NumberLike
  approvalNo?: string
  prepnTypeDesc?: string
  physicTypeName?: string
  /** true for a code typed in without an upstream bill */
  manual?: boolean
  [field: string]: unknown
}

/** The unit model of a drug as document lines carry it (that of the drug record). */
export interface LineUnits {
  unit?: string
  minUnit?: string
  maxUnit?: string
  minConversion?: NumberLike | null
  maxConversion?: NumberLike | null
  /** 1 may be sold by minUnit, 0 not */
  split?: NumberLike
  splitPrice?: NumberLike | null
  retailPrice?: NumberLike | null
}

/** A line of a purchase order (productList[]). */
export interface PurchaseOrderLine extends LineUnits {
  /** the line id, sent as purchaseOrderDetailsId to the trace-code calls */
  id?: Id
  projectId?: Id
  projectCode?: string
  projectName?: string
  productName?: string
  spec?: string
  /** the drug's spec text as the traceability platform writes it */
  codeTrustSpec?: string
  dosageForm?: string
  approval?: string
  enterprise?: string
  purchaseUnit?: string
  num?: NumberLike | null
  /** always a price per `unit` */
  purchasePrice?: NumberLike | null
  totalPrice?: NumberLike | null
  stockInNum?: NumberLike | null
  stockInUnit?: string
  /** returned so far */
  refunded?: NumberLike | null
  /** still returnable */
  refundNum?: NumberLike | null
  batchNo?: string
  /** production date */
  startTime?: string
  /** expiry date */
  endTime?: string
  remark?: string
  billCode?: string
  /** 0 or 1 */
  isChineseMedicine?: NumberLike
  /** acceptance: 1 合格, 0 不合格; missing counts as 1 */
  checkResult?: NumberLike
  traceCodeList?: TraceCodeEntry[] | null
  [field: string]: unknown
}

/** A purchase order (采购单). */
export interface PurchaseOrder extends StoreRef {
  id?: Id
  purchaseOrderCode?: string
  merchantStoreId?: Id
  supplierId?: Id
  supplierName?: string
  /** the supplier's contact person; the server spells the field this way */
  contatc?: string
  mobile?: string
  buyer?: string
  remark?: string
  createdByName?: string
  createdAt?: string
  /** an AuditStatus */
  status?: NumberLike
  statusName?: string
  auditName?: string
  auditRemark?: string
  auditTime?: string
  /** a WarehousingStatus */
  warehousingStatus?: NumberLike
  warehousingStatusName?: string
  returnStatus?: NumberLike | boolean | null
  stockInUserName?: string
  stockInTime?: string
  /** a PurchasePaymentStatus */
  paymentStatus?: NumberLike
  paymentStatusName?: string
  totalPrice?: NumberLike | null
  paymentPrice?: NumberLike | null
  pendingPayment?: NumberLike | null
  paymentPriceNow?: NumberLike | null
  returnPrice?: NumberLike | null
  /** the upstream shipping bill the order was pulled from (码上放心单据号) */
  billCode?: string
  /** number of lines */
  projectInfo?: NumberLike
  purchaseReturnCode?: string
  returnTime?: string
  returnRemark?: string
  productList?: PurchaseOrderLine[] | null
  [field: string]: unknown
}

/** One instalment paid on a purchase order. */
export interface PurchasePayment {
  paymentCode?: string
  paymentPrice?: NumberLike | null
  /** a PurchasePaymentChannel, as text */
  paymentType?: string
  bankName?: string
  bankCardNumber?: string
  payee?: string
  createdAt?: string
  remark?: string
  [field: string]: unknown
}

export interface PurchaseReturnLine {
  projectCode?: string
  projectName?: string
  spec?: string
  approval?: string
  enterprise?: string
  stockInNum?: NumberLike | null
  purchasePrice?: NumberLike | null
  returnNum?: NumberLike | null
  returnPrice?: NumberLike | null
  remark?: string
  /** the purchase order line */
  sourceId?: Id
  traceCodeList?: TraceCodeEntry[] | null
  [field: string]: unknown
}

/** A purchase return (退货单). */
export interface PurchaseReturn {
  id?: Id
  purchaseReturnCode?: string
  purchaseOrderCode?: string
  supplierName?: string
  contact?: string
  mobile?: string
  totalPrice?: NumberLike | null
  /** number of lines */
  productInfo?: NumberLike
  returnTime?: string
  /** the stock-out document the server wrote for the return (关联出库单号) */
  linkCode?: string
  projectList?: PurchaseReturnLine[] | null
  [field: string]: unknown
}

/** A line of an opening-stock document: the drug record's fields plus the counts in three units. */
export interface OpeningLine extends LineUnits {
  id?: Id
  projectId?: Id
  projectCode?: string
  projectName?: string
  spec?: string
  approval?: string
  enterprise?: string
  /** counts in big packages, packs and minimum units */
  stockInMaxNum?: NumberLike | null
  stockInNum?: NumberLike | null
  stockInMinNum?: NumberLike | null
  /** the server's count text */
  stockInNumStr?: string
  purchasePrice?: NumberLike | null
  batchNo?: string
  startTime?: string
  endTime?: string
  totalPrice?: NumberLike | null
  isChineseMedicine?: NumberLike
  traceCodeList?: TraceCodeEntry[] | null
  [field: string]: unknown
}

/** An opening-stock document (期初入库单, number type "QC"). */
export interface OpeningDocument extends StoreRef {
  id?: Id
  stockInitialCode?: string
  supplierId?: Id
  supplierName?: string
  remark?: string
  /** an AuditStatus */
  status?: NumberLike
  statusName?: string
  auditName?: string
  auditTime?: string
  auditRemark?: string
  /** the stock-in document written on approval (关联入库单号) */
  linkCode?: string
  createdByName?: string
  createdAt?: string
  totalPrice?: NumberLike | null
  projectList?: OpeningLine[] | null
  [field: string]: unknown
}

export interface StockInLine {
  id?: Id
  /** the causing line: a purchase order line for type 1001, else the source of the line's codes */
  sourceId?: Id
  projectCode?: string
  projectName?: string
  spec?: string
  approval?: string
  enterprise?: string
  unit?: string
  stockInUnit?: string
  stockInNum?: NumberLike | null
  stockInNumStr?: string
  retailPrice?: NumberLike | null
  purchasePrice?: NumberLike | null
  totalPrice?: NumberLike | null
  purchasePriceTotal?: NumberLike | null
  retailPriceTotal?: NumberLike | null
  batchNo?: string
  startTime?: string
  endTime?: string
  traceCodeList?: TraceCodeEntry[] | null
  [field: string]: unknown
}

/** A stock-in document, written by the server only. */
export interface StockInDocument {
  id?: Id
  stockInCode?: string
  /** a code of the stock-in type dictionary RKFS; 1001 is a purchase stock-in */
  type?: NumberLike
  typeName?: string
  supplierName?: string
  /** the document that caused it */
  linkCode?: string
  pharmacyWarehouseName?: string
  pharmacyName?: string
  userName?: string
  /** total */
  price?: NumberLike | null
  projectInfo?: NumberLike
  createdAt?: string
  auditorTime?: string
  /** 随货单号 */
  invoiceNo?: string
  remark?: string
  productList?: StockInLine[] | null
  [field: string]: unknown
}

export interface StockOutLine {
  id?: Id
  projectCode?: string
  projectName?: string
  projectType?: string
  spec?: string
  approval?: string
  enterprise?: string
  unit?: string
  numStr?: string
  retailPrice?: NumberLike | null
  purchasePrice?: NumberLike | null
  totalPrice?: NumberLike | null
  batchNo?: string
  startTime?: string
  endTime?: string
  [field: string]: unknown
}

/** A stock-out document, written by the server only. */
export interface StockOutDocument {
  id?: Id
  stockOutCode?: string
  /** a code of the stock-out type dictionary CKFS */
  type?: NumberLike
  typeName?: string
  linkCode?: string
  pharmacyWarehouseName?: string
  createdByName?: string
  userName?: string
  supplierName?: string
  price?: NumberLike | null
  projectInfo?: NumberLike
  createdAt?: string
  invoiceNo?: string
  remark?: string
  projectList?: StockOutLine[] | null
  [field: string]: unknown
}

/** A line of a transfer order: one stock batch of the sending store. */
export interface TransferLine extends LineUnits {
  id?: Id
  inventoryId?: Id
  projectId?: Id
  projectCode?: string
  projectName?: string
  spec?: string
  approval?: string
  enterprise?: string
  batchNo?: string
  bookNumStr?: string
  endTime?: string
  purchasePrice?: NumberLike | null
  isChineseMedicine?: NumberLike
  maxNum?: NumberLike | null
  num?: NumberLike | null
  minNum?: NumberLike | null
  remark?: string
  traceCodeList?: TraceCodeEntry[] | null
  totalPrice?: NumberLike | null
  transferNum?: string
  transferPrice?: NumberLike | null
  [field: string]: unknown
}

/** A transfer order (调拨单, number type "DB"); the transfer screens read more of it. */
export interface TransferOrder {
  id?: Id
  transferCode?: string
  /** 1 调拨入库, 2 调拨出库 */
  transferMode?: NumberLike
  transferModeName?: string
  /** the sending store's StockHolderKind */
  type?: NumberLike
  transferOutStoreId?: Id
  transferOutStoreName?: string
  transferOutPharmacyWarehouseId?: Id
  transferOutPharmacyName?: string
  transferOutWarehouseName?: string
  transferInStoreId?: Id
  transferInStoreName?: string
  pharmacyWarehouseType?: NumberLike
  pharmacyWarehouseTypeName?: string
  transferInPharmacyWarehouseId?: Id
  transferInPharmacyName?: string
  transferInWarehouseName?: string
  remark?: string
  /** 0 待提交, 1 待确认, 2 待入库, 3 已完成, 4 已驳回, 5 已撤销 */
  status?: NumberLike
  statusName?: string
  applyMerchantStoreId?: Id
  applyName?: string
  applyTime?: string
  linkOutCode?: string
  linkInCode?: string
  updatedAt?: string
  totalPrice?: NumberLike | null
  priceAmount?: NumberLike | null
  projectInfo?: NumberLike
  /** lines as read */
  projectModelList?: TransferLine[] | null
  /** lines as written */
  projectList?: TransferLine[] | null
  [field: string]: unknown
}

/** A stocktaking sheet (盘点单); its lines are read loosely here, the stocktake screens type them. */
export interface StocktakeSheet extends StoreRef {
  id?: Id
  takeStockCode?: string
  createdByName?: string
  createdAt?: string
  /** an AuditStatus */
  status?: NumberLike
  auditName?: string
  auditTime?: string
  auditRemark?: string
  remark?: string
  price?: NumberLike | null
  takeStockPrice?: NumberLike | null
  inventoryProfitPrice?: NumberLike | null
  inventoryDeficitPrice?: NumberLike | null
  projectList?: Record<string, unknown>[] | null
  [field: string]: unknown
}

/** Document number types issued by the server. */
export type DocumentNoType = 'CG' | 'TH' | 'QC' | 'DB'
