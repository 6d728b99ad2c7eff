// The text form of an order's usage (administration): the stored JSON read for display, and built
// from an editor row for its type.
import { toText } from '@/shell/utils/format'
import { OrderMode, OrderType, resolveOrderTypeCode } from '@/orders/utils/orderCodes'
import { isPlainObject, isSet, joinBlank, numberOf } from '@/orders/utils/orderReaders'
import type { AdministrationFields, ParsedAdministration } from '@/orders/types'

/**
 * The display text of a stored administration and its members. Missing or blank: empty. Text that
 * parses to something other than an object: that text. Not JSON at all: empty.
 */
export function parseAdministration(administration: unknown, orderType?: unknown): ParsedAdministration {
  const raw = toText(administration)
  if (raw.trim() === '') return { text: '', fields: {} }
  let parsed: unknown
  try {
    parsed = JSON.parse(raw)
  } catch {
    return { text: '', fields: {} }
  }
  if (!isPlainObject(parsed)) return { text: raw, fields: {} }
  const f = parsed as AdministrationFields
  switch (resolveOrderTypeCode(orderType)) {
    case OrderType.DRUG: {
      // The dose's unit is doseUnit, else the content unit (both name the same unit when set).
      const dose = isSet(f.dose) ? `${toText(f.dose)}${toText(f.doseUnit) || toText(f.contentUnit)}` : ''
      const days = isSet(f.days) ? `${toText(f.days)}天` : ''
      return { text: joinBlank([f.approach, dose, f.frequency, f.ivgtt, days]), fields: f }
    }
    case OrderType.SERVICE:
      return { text: joinBlank([f.parts, f.sampleType, f.acupoints]), fields: f }
    case OrderType.MATERIAL:
      return { text: isSet(f.count) ? `${toText(f.count)}${toText(f.countUnit)}` : '', fields: f }
    default:
      return { text: '', fields: f }
  }
}

/** Names (texts or {name}) joined by "，"; a text stays as it is. */
function joinNames(value: unknown): string {
  if (Array.isArray(value)) {
    return value
      .map((v) => (isPlainObject(v) ? toText(v.name) : toText(v)))
      .filter(Boolean)
      .join('，')
  }
  return toText(value)
}

/** The administration text of a row for its type; empty when no member is set. */
export function buildAdministration(row: Record<string, unknown>): string {
  const out: Record<string, unknown> = {}
  const putText = (key: string, value: unknown) => {
    const t = toText(value)
    if (t !== '') out[key] = t
  }
  const putNumber = (key: string, value: unknown) => {
    const n = numberOf(value)
    if (n !== undefined) out[key] = n
  }
  switch (resolveOrderTypeCode(row.orderType)) {
    case OrderType.DRUG:
      putText('approach', row.approach)
      putText('frequency', row.frequency)
      putText('ivgtt', row.ivgtt)
      putNumber('dose', row.dose)
      putText('doseUnit', row.doseUnit)
      putText('contentUnit', row.contentUnit)
      putNumber('count', row.count)
      putText('countUnit', row.countUnit)
      if (Number(row.orderModeNum) === OrderMode.TEMPORARY) putText('days', row.days)
      break
    case OrderType.SERVICE: {
      putText('parts', joinNames(row.parts))
      putText('sampleType', row.sampleType)
      putNumber('executiveDeptId', row.executiveDeptId)
      putText('acupoints', joinNames(row.acupoints))
      if (Array.isArray(row.acupointList) && row.acupointList.length) out.acupointList = row.acupointList
      putText('locationType', row.locationType)
      break
    }
    case OrderType.MATERIAL:
      putNumber('count', row.count)
      putText('countUnit', row.countUnit)
      break
    default:
      return ''
  }
  return Object.keys(out).length ? JSON.stringify(out) : ''
}
