// The body of the order create request, one element per editor row.
import { toText } from '@/shell/utils/format'
import { OrderMode, OrderType, resolveOrderTypeCode } from '@/orders/utils/orderCodes'
import { buildAdministration } from '@/orders/utils/orderAdministration'
import { firstSet, numberOf } from '@/orders/utils/orderReaders'
import type { OrderCreateContext, OrderCreatePayload } from '@/orders/types'

/** The body of a create request: one element per row. */
export function buildCreateOrderPayloads(
  rows: readonly Record<string, unknown>[],
  context: OrderCreateContext,
): OrderCreatePayload[] {
  const temporary = context.orderMode === OrderMode.TEMPORARY
  return rows.map((row) => {
    const orderType = resolveOrderTypeCode(row.orderType)
    const payload: OrderCreatePayload = {
      admissionId: context.admissionId,
      inpatientNo: context.inpatientNo,
      patientId: context.patientId,
      orderName: toText(row.orderName),
      orderMode: context.orderMode,
      orderSubType: context.orderSubType,
      orderType,
      financeType: toText(firstSet(row.financeType, row.financeTypeName)),
      projectType: toText(firstSet(row.projectType, row.projectTypeName)),
      entrust: toText(row.entrust),
    }
    if (orderType === OrderType.ORDER) return payload
    const administration = buildAdministration(row)
    if (administration) payload.administration = administration
    const spec = toText(row.spec).trim()
    Object.assign(payload, {
      projectId: numberOf(row.projectId),
      inventoryId: numberOf(row.inventoryId),
      projectName: toText(row.orderName),
      skin: Number(row.skin) === 1 ? 1 : 0,
      approach: toText(row.approach),
      frequency: toText(row.frequency),
      ivgtt: toText(row.ivgtt),
      days: temporary ? toText(row.days) || '1' : '',
      dose: numberOf(row.dose),
      doseUnit: toText(row.doseUnit) || toText(row.contentUnit),
      count: numberOf(row.total) ?? numberOf(row.count) ?? 1,
      countUnit: toText(row.countUnit) || toText(row.unit),
      price: numberOf(row.price),
      executiveDeptId: numberOf(row.executiveDeptId),
      spec: spec || undefined,
      pharmacyId: context.pharmacyId,
    })
    return payload
  })
}
