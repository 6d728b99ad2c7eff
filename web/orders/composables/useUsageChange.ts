// The usage change of a listed order (a double click on its 用法及部位): the checks that decide
// whether it may change, the catalogue record the change dialog needs, the rejection reason of a
// rejected order, and the save of a changed drug through the user's station.
import { ElMessage } from 'element-plus'
import {
  getDoctorOrderDetail,
  getNursingOrderDetail,
  updateDoctorOrderProject,
  updateNursingOrderProject,
} from '@/orders/api/clinical'
import { searchMedicalService, searchPharmacyInventory } from '@/pharmacy/api/pharmacy'
import { buildAdministration } from '@/orders/utils/orderAdministration'
import { OrderStatus, OrderType } from '@/orders/utils/orderCodes'
import { toRecordList } from '@/orders/utils/orderRows'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { OrderRow } from '@/orders/types'

type Row = Record<string, unknown>

/** A warning or an error shown, and null for the caller, which stops there. */
function warned(message: string): null {
  ElMessage.warning(message)
  return null
}
function failed(message: string): null {
  ElMessage.error(message)
  return null
}
const has = (v: unknown) => v !== undefined && v !== null && v !== ''
const same = (a: unknown, b: unknown) => has(a) && has(b) && String(a) === String(b)

/** A nurse may not change a doctor's order. */
export const isDoctorRowForNurse = (row: OrderRow, isNurse: boolean) =>
  isNurse && Number(row.orderSource) === 1

/** Why a row's usage cannot change, or null. */
export function usageChangeRefusal(row: OrderRow, isNurse: boolean): string | null {
  if (isDoctorRowForNurse(row, isNurse)) return '医生开立的医嘱不允许护士编辑'
  const status = Number(row.status)
  if (status !== OrderStatus.WAIT_SUBMIT && status !== OrderStatus.REJECT)
    return '只有【待提交】或【不通过】状态的医嘱才可以修改用法及部位'
  if (row.orderTypeNum !== OrderType.DRUG && row.orderTypeNum !== OrderType.SERVICE)
    return '该医嘱类型暂不支持修改'
  return null
}

/** The drug editor's row of an order and its stock record. */
export function drugChangeRow(order: OrderRow, stock: Row): Row {
  return {
    ...order,
    split: stock.split,
    unit: stock.unit,
    minUnit: stock.minUnit,
    content: stock.content,
    splitPrice: stock.splitPrice,
    retailPrice: stock.retailPrice,
    projectName: stock.projectName,
    spec: stock.spec,
    projectId: stock.projectId,
    id: order.id,
    skin: has(order.skin) ? order.skin : 0,
    countUnit: order.countUnit || (stock.unit as string) || order.unit,
    count: order.count ?? order.total ?? stock.count,
  }
}

/** The service editor's row of an order and its catalogue record. */
export function serviceChangeRow(order: OrderRow, service: Row): Row {
  const ids = Array.isArray(service.executeDepartmentIds) ? (service.executeDepartmentIds as unknown[]) : []
  const names =
    typeof service.executeDepartmentNames === 'string' ? service.executeDepartmentNames.split(/[,，]/) : []
  return {
    ...order,
    projectName: service.projectName ?? order.projectName,
    spec: service.spec ?? order.spec,
    price: service.price,
    priceUnit: order.countUnit || service.priceUnit || order.unit,
    deptList: ids.map((id, i) => ({ id, departmentName: names[i]?.trim() ?? '' })),
  }
}

export interface UsageChangeHost {
  isNurse: () => boolean
  detail: () => Row | null | undefined
  reloadToBottom: () => Promise<void> | void
}

export type UsageChange = { kind: 'drug' | 'service'; row: Row; reason: string }

export function useUsageChange(host: UsageChangeHost) {
  async function rejectionReason(row: OrderRow): Promise<string> {
    if (Number(row.status) !== OrderStatus.REJECT || !has(row.id)) return ''
    try {
      const read = host.isNurse() ? getNursingOrderDetail : getDoctorOrderDetail
      const res = await read(row.id as number | string)
      if (succeeded(res)) return (res.result?.remark ?? '').trim()
      ElMessage.error('获取医嘱详情失败，请重试')
    } catch (err) {
      logRequestError('获取医嘱详情失败', err)
      ElMessage.error('获取医嘱详情失败，请重试')
    }
    return ''
  }

  async function drugRecord(order: OrderRow): Promise<Row | null> {
    if (!order.orderName) return warned('未找到药品名称，无法获取详情')
    try {
      const res = await searchPharmacyInventory({ condition: order.orderName })
      const found = succeeded(res) ? toRecordList<Row>(res.result) : []
      if (!found.length) return failed(res?.message || '获取药品详情失败')
      return (
        found.find((s) => same(s.inventoryId, order.inventoryId)) ??
        found.find((s) => same(s.id, order.inventoryId)) ??
        found[0]
      )
    } catch (err) {
      logRequestError('获取药品详情失败', err)
      ElMessage.error('获取药品详情失败，请检查网络连接')
      return null
    }
  }

  async function serviceRecord(order: OrderRow): Promise<Row | null> {
    if (!order.orderName) return warned('未找到服务名称，无法获取详情')
    try {
      const res = await searchMedicalService({ condition: order.orderName })
      const found = succeeded(res) ? toRecordList<Row>(res.result) : []
      if (!found.length) return failed(res?.message || '获取服务详情失败')
      return (
        found.find((s) => same(s.projectId, order.projectId)) ??
        found.find((s) => same(s.id, order.projectId)) ??
        found[0]
      )
    } catch (err) {
      logRequestError('获取服务详情失败', err)
      ElMessage.error('获取服务详情失败，请检查网络连接')
      return null
    }
  }

  /** The change dialog's row and reason, or null when the row may not change (the user was told). */
  async function prepare(order: OrderRow): Promise<UsageChange | null> {
    const refusal = usageChangeRefusal(order, host.isNurse())
    if (refusal) return warned(refusal)
    const drug = order.orderTypeNum === OrderType.DRUG
    const record = drug ? await drugRecord(order) : await serviceRecord(order)
    if (!record) return null
    const reason = await rejectionReason(order)
    return drug
      ? { kind: 'drug', row: drugChangeRow(order, record), reason }
      : { kind: 'service', row: serviceChangeRow(order, record), reason }
  }

  /**
   * The update body of a changed drug: numbers only when numeric (the stock record's id as the
   * number it is), texts, the entrust among them, only when set.
   */
  function drugUpdateBody(changed: Row): Row {
    const body: Row = { id: changed.id }
    for (const key of ['inventoryId', 'dose', 'count', 'price', 'skin']) {
      const n = Number(changed[key])
      if (has(changed[key]) && Number.isFinite(n)) body[key] = n
    }
    const administration = buildAdministration({ ...changed, orderType: OrderType.DRUG })
    if (administration) body.administration = administration
    for (const key of ['entrust', 'approach', 'frequency', 'days', 'ivgtt', 'doseUnit', 'countUnit']) {
      if (has(changed[key])) body[key] = String(changed[key])
    }
    return body
  }

  /** Saves a drug the change dialog gave back. */
  async function saveDrug(changed: Row) {
    if (!has(changed.id)) return void ElMessage.error('医嘱ID缺失，无法修改')
    if (!has(host.detail()?.patientId)) return void ElMessage.error('患者信息缺失，请重新选择患者')
    const update = host.isNurse() ? updateNursingOrderProject : updateDoctorOrderProject
    try {
      const res = await update(drugUpdateBody(changed) as { id: number | string })
      if (!succeeded(res)) return void ElMessage.error(res?.message || '修改失败')
      ElMessage.success('用法及部位修改成功')
      await host.reloadToBottom()
    } catch (err) {
      logRequestError('修改失败', err)
      ElMessage.error('修改失败，请重试')
    }
  }

  return { prepare, saveDrug, drugUpdateBody }
}
