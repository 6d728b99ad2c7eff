// The formatters of the order cells and the order info bar.
import { toText } from '@/shell/utils/format'
import { categoryOptions, OrderType } from '@/orders/utils/orderCodes'
import { isSet, joinBlank } from '@/orders/utils/orderReaders'
import type { OrderInfoItem } from '@/orders/types'

/** The order's name (else its catalogue name, else the fallback) with its spec in 【】 when not in it. */
export function formatOrderName(row: Record<string, unknown> | null | undefined, fallback = '-'): string {
  const r = row ?? {}
  const name = toText(r.orderName) || toText(r.projectName) || toText(r.project) || fallback
  const spec = toText(r.spec).trim()
  return spec && !name.includes(spec) ? `${name}【${spec}】` : name
}

/** Approach, dose (with its unit unless withUnit is off) and frequency, blank-separated. */
export function formatUsageText(row: Record<string, unknown> | null | undefined, withUnit = true): string {
  const r = row ?? {}
  const dose = isSet(r.dose)
    ? `${toText(r.dose)}${withUnit ? toText(r.doseUnit) || toText(r.contentUnit) : ''}`
    : ''
  return joinBlank([r.approach, dose, r.frequency])
}

/** The stored usage text, else the usage fields, else "-". */
export function formatAdministration(row: Record<string, unknown> | null | undefined): string {
  return toText(row?.administration).trim() || formatUsageText(row) || '-'
}

export function formatItemType(code: unknown): string {
  if (!isSet(code)) return '-'
  return categoryOptions.find((o) => o.value === String(code))?.label ?? String(code)
}

export function formatOrderModeText(mode: unknown): string {
  if (!isSet(mode)) return '-'
  if (mode === 'long') return '长期'
  if (mode === 'temp') return '临时'
  return String(mode)
}

export interface OrderInfoOptions {
  hideTypeLabel?: boolean
  hideDetail?: boolean
}

/** The items of an order's info bar; items without a value are left out. */
export function buildOrderInfoItems(
  row: Record<string, unknown>,
  options: OrderInfoOptions = {},
): OrderInfoItem[] {
  const typeNum = Number(row.orderTypeNum)
  const typeLabel = typeNum === OrderType.DRUG ? '药品' : typeNum === OrderType.MATERIAL ? '耗材' : '服务'
  const items: OrderInfoItem[] = [
    { label: options.hideTypeLabel ? '' : typeLabel, value: formatOrderName(row) },
  ]
  if (!options.hideDetail) {
    const count = isSet(row.count) ? `${toText(row.count)}${toText(row.countUnit)}` : ''
    const parts = { label: '检查/治疗部位', value: toText(row.parts), small: true }
    const entrust = { label: '嘱托', value: toText(row.entrust) }
    if (typeNum === OrderType.DRUG) {
      const dose = isSet(row.dose)
        ? `${toText(row.dose)}${toText(row.doseUnit) || toText(row.contentUnit)}`
        : ''
      const usage =
        toText(row.administration).trim() || joinBlank([row.approach, dose, row.frequency, row.ivgtt])
      items.push({ label: '用法', value: usage, small: true }, parts)
    } else if (typeNum === OrderType.MATERIAL) {
      items.push({ label: '数量', value: count }, entrust)
    } else {
      const quantity = isSet(row.count)
        ? `${toText(row.count)}${toText(row.countUnit) || toText(row.priceUnit)}`
        : ''
      items.push(parts, { label: '数量', value: quantity }, entrust)
    }
  }
  return items.filter((item) => item.value !== '')
}
