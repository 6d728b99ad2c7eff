// Texts the print templates share: the institution's name, the sex, quantities, days and amounts.
import { getSessionObject, SessionKey } from '@/shell/session'
import type { MerchantStore } from '@/shell/types'
import { upperMoney } from '@/front-desk/utils/upperMoney'
import type { PrintLine } from '@/front-desk/types'

/** The current institution's name, printed before every title. */
export const institutionName = (): string =>
  getSessionObject<MerchantStore>(SessionKey.MERCHANT_SHOPS).organizationName || ''

export function genderText(gender: unknown): string {
  const g = String(gender ?? '')
  return g === '1' ? '男' : g === '2' ? '女' : ''
}

export function visitStatusText(status: unknown): string {
  const s = String(status ?? '')
  return s === '1' ? '初诊' : s === '2' ? '复诊' : ''
}

const isBlank = (v: unknown) => v === null || v === undefined || String(v).trim() === ''

/** The days of a line followed by "天 ", or "" when there are none (0, "0.00", empty, missing). */
export function daysText(days: unknown): string {
  if (isBlank(days) || Number(days) === 0) return ''
  return `${String(days)}天 `
}

/** The line's quantity: count (else num) followed by countUnit (else unit). */
export function quantityText(line: PrintLine): string {
  const amount = isBlank(line.count) ? line.num : line.count
  return `${amount ?? ''}${line.countUnit || line.unit || ''}`
}

export const lineName = (line: PrintLine): string => line.projectName || line.name || ''

/** The amount as printed on the sheets: the capitals, then "(￥：" + the figure + ") ". */
export function amountText(total: unknown): string {
  const figure = isBlank(total) ? '' : String(total)
  return `${upperMoney(figure)}(￥：${figure}) `
}
