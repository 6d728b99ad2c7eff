// The display row every order screen lists, made from the server's order rows.
import { toText } from '@/shell/utils/format'
import { orderModeLabels, orderTypeLabels } from '@/orders/utils/orderCodes'
import { parseAdministration } from '@/orders/utils/orderAdministration'
import { firstSet, isPlainObject, numberOf, partsOf } from '@/orders/utils/orderReaders'
import type { MedicalOrder, OrderRow } from '@/orders/types'

const LEADING_NUMBER = /^\s*(\d+(?:\.\d+)?)(.*)$/s

/** A list answer as a list: an array whole, else its list, else its records, else empty. */
export function toRecordList<T = MedicalOrder>(answer: unknown): T[] {
  if (Array.isArray(answer)) return answer as T[]
  if (isPlainObject(answer)) {
    if (Array.isArray(answer.list)) return answer.list as T[]
    if (Array.isArray(answer.records)) return answer.records as T[]
  }
  return []
}

function normalizeOrder(row: MedicalOrder): OrderRow {
  const project = isPlainObject(row.project) ? row.project : {}
  const typeNum = numberOf(row.orderType)
  const modeNum = numberOf(row.orderMode)
  const { text: administration, fields } = parseAdministration(row.administration, row.orderType)
  const parts = toText(fields.parts)
  const quantity = LEADING_NUMBER.exec(toText(row.totalQuantity))
  const adminCount = numberOf(fields.count)
  const partCount = partsOf(parts).length
  const count = adminCount ?? (partCount > 0 ? partCount : quantity ? numberOf(quantity[1]) : undefined)
  const countUnit = toText(fields.countUnit) || (quantity ? quantity[2].trim() : '')
  return {
    id: row.id,
    orderNo: row.orderNo,
    orderSubType: row.orderSubType,
    orderName: row.orderName,
    groupNo: row.groupNo,
    skin: row.skin,
    skinResult: row.skinResult,
    entrust: row.entrust,
    status: row.status,
    startTime: row.startTime,
    firstProcessTime: row.firstProcessTime,
    firstProcessNurse: row.firstProcessNurse,
    stopTime: row.stopTime,
    totalQuantity: row.totalQuantity,
    projectId: row.projectId,
    inventoryId: row.inventoryId,
    spec: row.spec,
    executeTime: row.executeTime,
    executeStatus: row.executeStatus,
    executeId: row.executeId,
    orderSource: row.orderSource,
    orderTypeNum: typeNum ?? 0,
    orderModeNum: modeNum ?? 0,
    orderType: orderTypeLabels[toText(row.orderType)] ?? toText(row.orderType),
    orderMode: orderModeLabels[toText(row.orderMode)] ?? toText(row.orderMode),
    financeType: firstSet(row.financeType, project.financeType as MedicalOrder['financeType']),
    financeTypeName: firstSet(row.financeTypeName, project.financeTypeName as string),
    projectType: firstSet(row.projectType, project.projectType as MedicalOrder['projectType']),
    projectTypeName: firstSet(row.projectTypeName, project.projectTypeName as string),
    administration,
    adminRaw: toText(row.administration),
    createDoctor: firstSet(row.createDoctor, row.createOperator),
    submitDoctor: firstSet(row.submitDoctor, row.submitOperator),
    projectName: toText(row.projectName),
    checkDoctor: row.pharmacist,
    checkTime: row.auditTime,
    reviewer: row.verifyNurse,
    reviewTime: row.verifyTime,
    executeUserName: row.executeNurseName,
    stopDoctor: '',
    stopNurse: '',
    approach: toText(fields.approach),
    frequency: toText(fields.frequency),
    doseUnit: toText(fields.doseUnit),
    contentUnit: toText(fields.contentUnit),
    ivgtt: toText(fields.ivgtt),
    days: toText(fields.days),
    sampleType: toText(fields.sampleType),
    dose: numberOf(fields.dose),
    executiveDeptId: numberOf(fields.executiveDeptId),
    parts,
    count,
    total: count,
    countUnit,
    unit: countUnit,
    price: firstSet(row.price, row.unitPrice),
    enterprise: firstSet(row.enterprise),
    inventoryBookNumStr: firstSet(row.inventoryBookNumStr),
  }
}

/** The display rows of server rows, in the same order. */
export function normalizeOrderList(rows: readonly MedicalOrder[] | null | undefined): OrderRow[] {
  return (rows ?? []).map(normalizeOrder)
}
