// What a purchase order's row offers on the list, by its states, and the figures its payment dialog
// works with. The server moves the states; the list only shows what the states allow.

import { AuditStatus, PurchasePaymentStatus, WarehousingStatus } from '@/stock/constants/codes'
import type { PurchaseOrder } from '@/stock/types'
import { compare, formatAmount, parseDecimal, round, toPlainText, type Decimal } from '@/shell/utils/money'
import { decimalInput } from '@/stock/utils/acceptance'

export type PurchaseAction = 'detail' | 'edit' | 'delete' | 'audit' | 'return' | 'stockIn' | 'pay'

export const purchaseActionLabels: Record<PurchaseAction, string> = {
  detail: '详情',
  edit: '修改',
  delete: '删除',
  audit: '审核',
  return: '退货',
  stockIn: '入库',
  pay: '付款',
}

const code = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '') return null
  const n = Number(value)
  return Number.isInteger(n) ? n : null
}

/** The buttons of a row, in the list's order; several can show at once. */
export function purchaseActions(order: PurchaseOrder): PurchaseAction[] {
  const status = code(order.status)
  const stockedIn = code(order.warehousingStatus) === WarehousingStatus.In
  const paid = code(order.paymentStatus) === PurchasePaymentStatus.Paid
  const actions: PurchaseAction[] = ['detail']
  if (status !== AuditStatus.Approved) actions.push('edit', 'delete')
  if (status === AuditStatus.Pending) actions.push('audit')
  if (stockedIn) actions.push('return')
  if (status === AuditStatus.Approved && !stockedIn) actions.push('stockIn')
  if (stockedIn && !paid) actions.push('pay')
  return actions
}

/** Whether the order's returnStatus says a return exists ("(有退货)"). */
export const hasReturn = (order: PurchaseOrder): boolean => {
  const r = order.returnStatus
  return r === true || (r !== null && r !== undefined && r !== '' && r !== false && Number(r) !== 0)
}

/** Two decimals of an amount, "" when there is none (a list cell). */
export const amountText = (value: unknown): string => formatAmount(value, 2, '')

/** Two decimals when above 0, else 0 (the detail's 已付款金额 and 待付款金额). */
export function positiveAmountText(value: unknown): string {
  const d = parseDecimal(value)
  return d && compare(d, 0) > 0 ? formatAmount(d, 2) : '0'
}

/** The amount still to pay as the page's payment dialog reads it: pendingPayment, or paymentPriceNow. */
export const pendingOf = (order: PurchaseOrder, store: 'pharmacy' | 'warehouse'): unknown =>
  store === 'pharmacy' ? order.pendingPayment : order.paymentPriceNow

/** 付款金额 while typed: digits with at most four decimals, a leading minus kept for the blur check. */
export function paymentAmountInput(text: string): string {
  const negative = text.trimStart().startsWith('-')
  const rest = decimalInput(text, 4)
  return negative ? `-${rest}` : rest
}

export interface AmountCheck {
  /** the field's text after the check */
  value: string
  /** the warning to show, when the amount was replaced */
  message?: string
}

/**
 * 付款金额 on leaving the field: above the pending amount, or below 0, it is replaced by the pending
 * amount with the message; anything else stays as typed.
 */
export function checkPaymentAmount(text: string, pending: unknown): AmountCheck {
  const typed = parseDecimal(text)
  if (!typed) return { value: text }
  const due: Decimal | null = parseDecimal(pending)
  const dueText = due ? toPlainText(round(due, 4)) : ''
  if (compare(typed, 0) < 0) return { value: dueText, message: '付款金额不能小于0' }
  if (due && compare(typed, due) > 0) return { value: dueText, message: '付款金额不能超过待付采购金额' }
  return { value: text }
}
