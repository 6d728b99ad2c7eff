// Code sets of the stock documents with the labels and colours the screens draw them in. The option
// lists of audit, stock-in and payment state live among the shell's option lists (the administration
// and payment screens use them too) and are re-exported here so that stock screens import one place.

import {
  aduitStatusList,
  aduitStatusOptions,
  auditStatusFilterOptions,
  paymentOptions,
  paymentStatusFilterOptions,
  paymentStatusOptions,
  paymentTypeList,
  storeStatusOptions,
  warehousingStatusFilterOptions,
  type Option,
} from '@/shell/constants/options'

export {
  aduitStatusList,
  aduitStatusOptions,
  auditStatusFilterOptions,
  paymentOptions,
  paymentStatusFilterOptions,
  paymentStatusOptions,
  paymentTypeList,
  storeStatusOptions,
  warehousingStatusFilterOptions,
}

export interface CodeLabel {
  label: string
  color: string
}

/** status of purchase orders, opening-stock documents and stocktaking sheets */
export const AuditStatus = { Draft: 0, Pending: 1, Approved: 2, Rejected: 3 } as const

/** warehousingStatus of a purchase order; 0 is drawn like 1 */
export const WarehousingStatus = { None: 0, NotIn: 1, In: 2 } as const

/** paymentStatus of a purchase order */
export const PurchasePaymentStatus = { Unpaid: 0, Partly: 1, Paid: 2 } as const

/** paymentType of a payment; the values travel as text */
export const PurchasePaymentChannel = {
  BankCard: '1',
  Alipay: '2',
  WeChat: '3',
  Offline: '4',
  Other: '5',
} as const

/** pharmacyWarehouseType, sent with every document request and list query */
export const StockHolderType = { Pharmacy: 1, Warehouse: 2 } as const

export const stockHolderTypeOptions: Option<number>[] = [
  { label: '药房', value: StockHolderType.Pharmacy },
  { label: '仓库', value: StockHolderType.Warehouse },
]

/** The state of one trace code: pulled, scanned, reported with the stock-in, or gone back with a return. */
export const TraceCodeStatus = { NotScanned: 0, Scanned: 1, Reported: 2, Returned: 3 } as const

export const traceCodeStatusOptions: Record<number, CodeLabel> = {
  0: { label: '未扫码', color: '#f56c6c' },
  1: { label: '已扫码', color: '#67c23a' },
  2: { label: '已上报入库', color: '#909399' },
  3: { label: '已退货', color: '#e6a23c' },
}

/** Stock-in type 1001: a purchase stock-in (dictionary RKFS). */
export const PURCHASE_STOCK_IN_TYPE = 1001

const codeOf = (status: unknown): number | null => {
  if (status === null || status === undefined || status === '') return null
  const code = Number(status)
  return Number.isInteger(code) ? code : null
}

const UNKNOWN: CodeLabel = { label: '', color: '' }

/** The audit state's label and colour; an unknown code has neither. */
export const auditStatusLabel = (status: unknown): CodeLabel =>
  aduitStatusOptions[codeOf(status) ?? -1] ?? UNKNOWN

/** The stock-in state's label and colour (0 and 1 both read 未入库). */
export const warehousingStatusLabel = (status: unknown): CodeLabel =>
  storeStatusOptions[codeOf(status) ?? -1] ?? UNKNOWN

export const paymentStatusLabel = (status: unknown): CodeLabel =>
  paymentStatusOptions[codeOf(status) ?? -1] ?? UNKNOWN

/** The channel's label ("" for an unknown channel); the code may come as a number or its text. */
export const paymentChannelLabel = (type: unknown): string =>
  paymentTypeList.find((o) => o.value === String(type ?? ''))?.label ?? ''

/** A trace code's label and colour; any code outside the set (4, empty, text) reads 已扫码. */
export const traceCodeStatusLabel = (status: unknown): CodeLabel =>
  traceCodeStatusOptions[codeOf(status) ?? -1] ?? traceCodeStatusOptions[TraceCodeStatus.Scanned]

/** Codes reported with a stock-in or gone back with a return stay on their line. */
export const isLockedTraceCode = (status: unknown): boolean => {
  const code = codeOf(status)
  return code === TraceCodeStatus.Reported || code === TraceCodeStatus.Returned
}
