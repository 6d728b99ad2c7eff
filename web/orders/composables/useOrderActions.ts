// What the order panel does to a stay's orders besides grouping: delete and void, the answers of the
// submit and stop dialog, free-text and nursing orders, and the processing time. Each call goes to
// the user's station family (nurses the nursing station's, doctors the doctor station's); the stop
// call is the nursing station's for both. The server acts as the logged-in user; the person chosen
// in a dialog travels beside it and the server checks that person's job.
import { toText } from '@/shell/utils/format'
import { ElMessage } from 'element-plus'
import {
  createDoctorOrder,
  createNursingOrder,
  deleteDoctorOrder,
  deleteNursingOrder,
  stopOrders,
  submitAllDoctorOrders,
  submitAllNursingOrders,
  submitDoctorOrders,
  submitNursingOrders,
  updateProcessTime,
  voidDoctorOrder,
  voidNursingOrder,
} from '@/orders/api/clinical'
import { buildCreateOrderPayloads } from '@/orders/utils/orderPayloads'
import { formatOrderName } from '@/orders/utils/orderFormats'
import { OrderStatus } from '@/orders/utils/orderCodes'
import { groupKeyOf } from '@/orders/composables/useOrderGrouping'
import { positiveId, type OrderFilter } from '@/orders/composables/useOrderPanel'
import { getSessionObject, SessionKey } from '@/shell/session'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { LoginUser, Id, StayRow } from '@/shell/types'
import type { OrderCreateContext, OrderRow } from '@/orders/types'

/** The logged-in user's id (the session's userId, else its userInfo's). */
export function sessionUserId(): string {
  const u = getSessionObject<LoginUser>(SessionKey.USER_INFO)
  return toText(u.userId ?? u.userInfo?.userId)
}

/** Now as "YYYY-MM-DD HH:mm:ss". */
export function nowText(date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0')
  return (
    `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())} ` +
    `${p(date.getHours())}:${p(date.getMinutes())}:${p(date.getSeconds())}`
  )
}

// ---- Delete and void ----

export type RowAction = { kind: 'delete' | 'void'; verb: '删除' | '作废' }

const DELETE: RowAction = { kind: 'delete', verb: '删除' }
const VOID: RowAction = { kind: 'void', verb: '作废' }

/** The row's operation button by status: none from 已处理 on. */
export function statusAction(status: unknown): RowAction | null {
  switch (Number(status)) {
    case OrderStatus.WAIT_SUBMIT:
    case OrderStatus.REJECT:
      return DELETE
    case OrderStatus.WAIT_CHECK:
    case OrderStatus.WAIT_AUDIT:
    case OrderStatus.WAIT_PROCESS:
      return VOID
    default:
      return null
  }
}

/** The confirmation of a delete or void: its title and text. */
export function actionQuestion(row: OrderRow, action: RowAction): { title: string; text: string } {
  const lead = action.kind === 'delete' ? '是否确定删除' : '是否确定作废（作废后不可恢复）'
  const has = (v: unknown) => v !== undefined && v !== null && v !== ''
  const quantity = has(row.count) ? ` ， ${String(row.count)}${has(row.unit) ? ` / ${row.unit}` : ''}` : ''
  return { title: `${action.verb}医嘱`, text: `${lead}${formatOrderName(row)}${quantity} 本条医嘱吗？` }
}

export const GROUPED_ROW_MESSAGE = '该条医嘱已分组，请先撤销分组后再操作'

// ---- The submit and stop dialog ----

/** What the action dialog hands over. */
export interface ActionAnswer {
  orderIds: Id[]
  submitTime: string
  doctorId?: Id
  doctorName?: string
  remark?: string
}

// ---- Nursing orders ----

/** A nursing-order category of the class tree: its label, value, field and option names. */
export interface NursingCategory {
  label: string
  value: string
  field: string
  options: string[]
}

export const NURSE_LEVEL_LABEL = '护理级别'

/**
 * The rows a stop from the nursing dialog stops: that category's option, not yet stopped. Nursing
 * orders are created with the category's value as financeType, and the server answers that value
 * there (the label in financeTypeName), so the rows are matched on the value.
 */
export function nursingRowsToStop(
  rows: readonly OrderRow[],
  categoryValue: string,
  option: string,
): OrderRow[] {
  return rows.filter(
    (r) =>
      String(r.financeType ?? '') === categoryValue &&
      r.orderName === option &&
      Number(r.status) !== OrderStatus.STOPPED,
  )
}

// ---- The processing time ----

export interface ProcessTimeLimits {
  disabledDate: (day: Date) => boolean
  disabledHours: () => number[]
  disabledMinutes: (hour: number) => number[]
}

const range = (n: number) => Array.from({ length: n }, (_, i) => i)
const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate()

/** Reads "YYYY-MM-DD HH:mm[:ss]" as a local time; null for anything else. */
export function parseTime(value: unknown): Date | null {
  const m =
    typeof value === 'string'
      ? /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(value)
      : null
  if (!m) return null
  const [, y, mo, d, h = '0', mi = '0', s = '0'] = m
  return new Date(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s))
}

/**
 * What the processing-time picker refuses: days before the start day, on the start day the hours
 * before its hour, and in that hour the minutes before its minute. `chosen` is the value shown,
 * which the hour and minute limits depend on.
 */
export function processTimeLimits(startTime: unknown, chosen: () => unknown): ProcessTimeLimits {
  const start = parseTime(startTime)
  const onStartDay = () => {
    const c = parseTime(chosen())
    return Boolean(start && c && sameDay(c, start))
  }
  return {
    disabledDate: (day) =>
      Boolean(start) &&
      new Date(day.getFullYear(), day.getMonth(), day.getDate()) <
        new Date(start!.getFullYear(), start!.getMonth(), start!.getDate()),
    disabledHours: () => (start && onStartDay() ? range(start.getHours()) : []),
    disabledMinutes: (hour) =>
      start && onStartDay() && hour === start.getHours() ? range(start.getMinutes()) : [],
  }
}

// ---- The composable ----

export interface ActionHost {
  isNurse: () => boolean
  detail: () => StayRow | null | undefined
  rows: () => readonly OrderRow[]
  filter: () => OrderFilter
  /** the chosen pharmacy of the bottom bar, as text */
  pharmacyId: () => string
  clearSelection: () => void
  reload: () => Promise<void> | void
  /** reload and scroll the table to its bottom: after rows were added or changed */
  reloadToBottom: () => Promise<void> | void
}

export function useOrderActions(host: ActionHost) {
  const family = () =>
    host.isNurse()
      ? {
          create: createNursingOrder,
          submit: submitNursingOrders,
          submitAll: submitAllNursingOrders,
          remove: deleteNursingOrder,
          void: voidNursingOrder,
        }
      : {
          create: createDoctorOrder,
          submit: submitDoctorOrders,
          submitAll: submitAllDoctorOrders,
          remove: deleteDoctorOrder,
          void: voidDoctorOrder,
        }

  /** The admission id, or null after the warning "请先选择患者". */
  function requirePatient(): number | null {
    const id = positiveId(host.detail()?.id)
    if (id === null) ElMessage.warning('请先选择患者')
    return id
  }

  /** The create context of the filter shown. */
  function createContext(admissionId: number): OrderCreateContext {
    const d = host.detail() ?? {}
    const f = host.filter()
    const num = (v: unknown) => (v === '' || v === null || v === undefined ? null : Number(v))
    return {
      admissionId,
      inpatientNo: typeof d.inpatientNo === 'string' ? d.inpatientNo : undefined,
      patientId: (d.patientId as Id | undefined) ?? undefined,
      orderMode: Number(f.orderMode),
      orderSubType: num(f.orderSubType),
      pharmacyId: num(host.pharmacyId()),
    }
  }

  /** Sends a call and reports it: the success text, else the server's message, else `failed`. */
  async function send(
    call: () => Promise<{ code?: number; message?: string } | undefined>,
    success: string,
    failed: string,
    thrown = `${failed}，请重试`,
    failedFirst = false,
  ): Promise<boolean> {
    try {
      const res = await call()
      if (!succeeded(res as never)) {
        // A stop says it failed first; the server's reason, when it gives one, follows.
        const reason = res?.message ?? ''
        ElMessage.error(failedFirst ? (reason ? `${failed}：${reason}` : failed) : reason || failed)
        return false
      }
      ElMessage.success(success)
      return true
    } catch (err) {
      logRequestError(failed, err)
      ElMessage.error(thrown)
      return false
    }
  }

  /** Before the confirmation of a delete or void: the grouped-row refusal, else the question. */
  function askRowAction(row: OrderRow) {
    if (requirePatient() === null) return null
    const action = statusAction(row.status)
    if (!action) return null
    if (groupKeyOf(row) !== '') {
      ElMessage.warning(GROUPED_ROW_MESSAGE)
      return null
    }
    return { action, ...actionQuestion(row, action) }
  }

  /** The confirmed delete or void. */
  async function runRowAction(row: OrderRow, action: RowAction) {
    if (row.id === undefined || row.id === null || row.id === '') return void ElMessage.error('医嘱ID无效')
    const calls = family()
    const call = action.kind === 'delete' ? calls.remove : calls.void
    if (await send(() => call(row.id as Id), `${action.verb}成功`, `${action.verb}失败`)) await host.reload()
  }

  async function submit(answer: ActionAnswer) {
    if (requirePatient() === null) return
    const body = {
      orderIds: answer.orderIds,
      startTime: answer.submitTime,
      submitDoctorId: answer.doctorId || sessionUserId(),
    }
    if (await send(() => family().submit(body), '提交成功', '提交失败')) {
      host.clearSelection()
      await host.reload()
    }
  }

  async function submitAll(answer: ActionAnswer) {
    if (requirePatient() === null) return
    const admissionId = positiveId(host.detail()?.admissionId ?? host.detail()?.id)
    if (admissionId === null) return void ElMessage.warning('入院ID无效，请重新选择患者后重试')
    const body = {
      admissionId,
      startTime: answer.submitTime,
      submitDoctorId: answer.doctorId || sessionUserId(),
    }
    if (await send(() => family().submitAll(body), '全部提交成功', '提交失败')) {
      host.clearSelection()
      await host.reload()
    }
  }

  /** 停止 and 全部停止: the ids the dialog hands over (全部停止: every listed row's). */
  async function stop(answer: ActionAnswer, all = false) {
    if (requirePatient() === null) return
    const body = {
      orderIds: answer.orderIds,
      stopTime: answer.submitTime,
      doctorId: answer.doctorId || sessionUserId(),
    }
    if (await send(() => stopOrders(body), all ? '全部停止成功' : '停止成功', '停止失败', undefined, true)) {
      host.clearSelection()
      await host.reload()
    }
  }

  /** A free-text order from the bottom bar; blanks only send nothing. True when it was created. */
  async function createFreeText(advice: string): Promise<boolean> {
    const orderName = advice.trim()
    if (!orderName) return false
    const admissionId = requirePatient()
    if (admissionId === null) return false
    const f = host.filter()
    const row = {
      orderType: '医嘱',
      financeType: '医嘱',
      projectType: '医嘱',
      orderName,
      status: OrderStatus.WAIT_SUBMIT,
      orderMode: f.orderMode,
      orderSubType: f.orderSubType,
    }
    const body = buildCreateOrderPayloads([row], createContext(admissionId))
    if (!(await send(() => family().create(body), '医嘱创建成功', '创建失败'))) return false
    await host.reloadToBottom()
    return true
  }

  /**
   * The nursing dialog's confirm: a row per category with a new value, created in one call. Returns
   * the new nurse level when the 护理级别 category changed (the panel reports it to the frame).
   */
  async function createNursingOrders(
    data: Record<string, string>,
    config: readonly NursingCategory[],
  ): Promise<{ created: boolean; nurseLevel?: string }> {
    const admissionId = requirePatient()
    if (admissionId === null) return { created: false }
    const f = host.filter()
    const chosen = config.filter((c) => typeof data[c.field] === 'string' && data[c.field] !== '')
    let created = false
    if (chosen.length) {
      const rows = chosen.map((c) => ({
        orderType: '医嘱',
        financeType: String(c.value),
        orderName: data[c.field],
        orderMode: f.orderMode,
        orderSubType: f.orderSubType,
      }))
      const body = buildCreateOrderPayloads(rows, createContext(admissionId))
      created = await send(() => family().create(body), '护理医嘱创建成功', '创建失败')
      if (!created) return { created }
    }
    const level = config.find((c) => c.label === NURSE_LEVEL_LABEL)
    const nurseLevel = level && level.field in data ? data[level.field] : undefined
    await host.reload()
    return { created, nurseLevel }
  }

  /** The nursing dialog's stop: that category's current order, if any is listed. */
  async function stopNursingOrder(
    stopped: { field: string; label: string; project: string },
    config: readonly NursingCategory[],
  ) {
    if (requirePatient() === null) return
    const category =
      config.find((c) => c.field === stopped.field) ?? config.find((c) => c.label === stopped.label)
    if (!category) return
    const ids = nursingRowsToStop(host.rows(), category.value, stopped.project)
      .map((r) => r.id)
      .filter((id): id is Id => id !== undefined && id !== null && id !== '')
    if (!ids.length) return
    const body = { orderIds: ids, stopTime: nowText(), doctorId: sessionUserId() }
    if (await send(() => stopOrders(body), '停止成功', '停止失败', undefined, true)) await host.reload()
  }

  /** Whether a row's processing time may be changed: 已处理 only. */
  function canChangeProcessTime(row: OrderRow): boolean {
    if (Number(row.status) === OrderStatus.PROCESSED) return true
    ElMessage.warning('仅已处理状态可修改处理时间')
    return false
  }

  /** The processing-time dialog's 确定. False only when no time was chosen (the dialog stays). */
  async function saveProcessTime(row: OrderRow, firstProcessTime: string): Promise<boolean> {
    if (!firstProcessTime) {
      ElMessage.warning('请选择处理时间')
      return false
    }
    const body = { id: row.id as Id, firstProcessTime }
    if (await send(() => updateProcessTime(body), '处理时间修改成功', '修改失败')) await host.reload()
    return true
  }

  return {
    requirePatient,
    createContext,
    askRowAction,
    runRowAction,
    submit,
    submitAll,
    stop,
    createFreeText,
    createNursingOrders,
    stopNursingOrder,
    canChangeProcessTime,
    saveProcessTime,
  }
}
