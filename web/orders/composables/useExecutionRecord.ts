// The execution record of one order: its executions as the server keeps them (who processed,
// dispensed and executed each, when, how much and at what booked price), filtered by mode and day
// and paged on the page. Nothing is made up: a field the server does not send reads "-".
import { toText } from '@/shell/utils/format'
import { computed, ref, shallowRef, watch } from 'vue'
import { ElMessage } from 'element-plus'
import { pageExecutionOrderList } from '@/orders/api/clinical'
import { formatOrderName } from '@/orders/utils/orderFormats'
import { toRecordList } from '@/orders/utils/orderRows'
import { formatAmount, parseDecimal, sum } from '@/shell/utils/money'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { OrderRow } from '@/orders/types'

type Source = Record<string, unknown>

export interface ExecutionRecordRow {
  executeId: string
  startTime: string
  createDoctor: string
  submitDoctor: string
  reviewTime: string
  reviewer: string
  processTime: string
  checker: string
  dispenser: string
  issueTime: string
  department: string
  executeTime: string
  executor: string
  quantity: string
  returnTime: string
  returnQuantity: string
  unitPrice: string
  amount: string
  endTime: string
  stopDoctor: string
  stopNurse: string
  status: string
  orderMode: string
  orderModeNum: number
  /** the booked amount as sent, for the header's sum; empty without a fee line */
  bookedAmount: string
}

/** How many executions one record asks for; an order has one a day at most. */
export const RECORD_FETCH_SIZE = 1000
export const RECORD_PAGE_SIZES = [10, 20, 50, 100] as const

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''
const text = (v: unknown): string => toText(v).trim()
const first = (...values: unknown[]): string => {
  for (const v of values) {
    const t = text(v)
    if (t) return t
  }
  return ''
}

/** A time as the record prints it: "YYYY/MM/DD HH:mm"; a text it cannot read stays as it is. */
export function recordTime(value: unknown): string {
  const t = text(value)
  const m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2}))?/.exec(t)
  if (!m) return t
  const p = (s: string | undefined) => (s ?? '0').padStart(2, '0')
  const date = `${m[1]}/${p(m[2])}/${p(m[3])}`
  return m[4] === undefined ? date : `${date} ${p(m[4])}:${m[5]}`
}

/** The day of a record time, "YYYY-MM-DD" ("/" read as "-"), empty when it has none. */
export function recordDay(time: string): string {
  const m = /^(\d{4})[-/](\d{2})[-/](\d{2})/.exec(time)
  return m ? `${m[1]}-${m[2]}-${m[3]}` : ''
}

const money = (v: unknown) => (isSet(v) && parseDecimal(v) ? formatAmount(v) : '')

/** A quantity with its unit; a quantity sent with its unit ("2支") stays as it is. */
const quantityText = (count: unknown, unit: string) => {
  const t = text(count)
  return t && /^\d+(?:\.\d+)?$/.test(t) ? `${t}${unit}` : t
}

/** The executions of the order among the answer's rows (each row is the order with one execution). */
function ofOrder(rows: Source[], orderId: string): Source[] {
  return rows.filter((r) => first(r.id) === orderId && isSet(r.executeId))
}

/**
 * The record rows of an order's executions. The order supplies what belongs to it (start, creator,
 * submitter, the nurse's check, the mode); each execution what happened to it: its day, who
 * processed it and when, its quantity and the booked fee line's price. The order's end (its stop time
 * and who stopped it) goes on the last row only, as it ends the record, not each execution.
 */
export function toExecutionRecordRows(executions: readonly Source[], order: OrderRow): ExecutionRecordRow[] {
  const o = order as unknown as Source
  const unit = first(order.countUnit, order.unit)
  return executions.map((e, i) => {
    const stopped = i === executions.length - 1 && Number(first(e.status, order.status)) === 7
    return {
      executeId: first(e.executeId),
      startTime: recordTime(first(e.startTime, order.startTime)),
      createDoctor: first(e.createDoctor, order.createDoctor),
      submitDoctor: first(e.submitDoctor, order.submitDoctor),
      reviewTime: recordTime(first(e.verifyTime, order.reviewTime)),
      reviewer: first(e.verifyNurse, order.reviewer),
      processTime: recordTime(e.processTime),
      checker: first(e.processor),
      dispenser: first(e.dispenser),
      issueTime: recordTime(e.issueTime),
      department: first(e.department),
      // The day the execution is for; the list's executeTime is when it was processed.
      executeTime: recordTime(first(e.executeDate, e.executeTime)),
      executor: first(e.executor),
      quantity: quantityText(e.quantity, unit),
      returnTime: recordTime(e.returnTime),
      returnQuantity: quantityText(e.returnQuantity, unit),
      unitPrice: money(e.unitPrice),
      amount: money(e.amount),
      endTime: stopped ? recordTime(first(e.stopTime, order.stopTime)) : '',
      stopDoctor: stopped ? first(e.stopDoctor, o.stopDoctor) : '',
      stopNurse: stopped ? first(e.stopNurse, o.stopNurse) : '',
      status: first(e.executeStatus),
      orderMode: order.orderMode,
      orderModeNum: order.orderModeNum,
      bookedAmount: isSet(e.amount) && parseDecimal(e.amount) ? text(e.amount) : '',
    }
  })
}

/** Rows of the chosen mode ("0": all) whose execution day lies in the range (both ends included). */
export function filterRecordRows(
  rows: readonly ExecutionRecordRow[],
  mode: string,
  range: readonly [string, string] | null | undefined,
): ExecutionRecordRow[] {
  return rows.filter((r) => {
    if (mode && mode !== '0' && String(r.orderModeNum) !== mode) return false
    if (range && range[0] && range[1]) {
      const d = recordDay(r.executeTime)
      if (!d || d < range[0] || d > range[1]) return false
    }
    return true
  })
}

export interface RecordHeader {
  name: string
  usage: string
  days: string
  total: string
  amount: string
  diagnosis: string
}

/**
 * The header line of the record. Its 金额 is the sum of what the executions booked (an order's price
 * is a unit price, not an amount); "-" while nothing is booked. 共执行 counts the days the nurse has
 * processed (an execution past 待处理), not a number read off the order's quantity ("3粒" is no
 * three days); "-" while none is.
 */
export function recordHeader(
  order: OrderRow,
  rows: readonly ExecutionRecordRow[],
  patient?: Source | null,
): RecordHeader {
  const o = order as unknown as Source
  const quantity = text(order.totalQuantity)
  const executed = new Set(
    rows.filter((r) => Number(r.status) > 100).map((r) => recordDay(r.executeTime) || r.executeTime),
  )
  const days = executed.size ? String(executed.size) : '-'
  const unitOfQuantity = quantity.replace(/^\s*\d+(?:\.\d+)?/, '').trim()
  const total = isSet(order.count)
    ? `${text(order.count)}${first(order.countUnit, unitOfQuantity)}`
    : quantity || '-'
  const booked = rows.map((r) => r.bookedAmount).filter(Boolean)
  return {
    name: formatOrderName(o),
    usage: text(order.administration) || '-',
    days,
    total,
    amount: booked.length ? `￥${formatAmount(sum(booked))}` : '-',
    diagnosis: first(o.diagnosis, patient?.diagnosis, patient?.diagName) || '-',
  }
}

/** The 创建/提交人 cell: the creator before submission, else creator and submitter. */
export function creatorText(row: ExecutionRecordRow, orderStatus: unknown): string {
  if (Number(orderStatus) === 0) return row.createDoctor || '-'
  return [row.createDoctor, row.submitDoctor].filter(Boolean).join('/') || '-'
}

export function useExecutionRecord(order: () => OrderRow | null | undefined, patient: () => Source | null) {
  const all = shallowRef<ExecutionRecordRow[]>([])
  const loading = ref(false)
  const mode = ref('0')
  const range = ref<[string, string] | null>(null)
  const page = ref(1)
  const pageSize = ref<number>(RECORD_PAGE_SIZES[0])

  const filtered = computed(() => filterRecordRows(all.value, mode.value, range.value))
  const pageRows = computed(() => {
    const start = (page.value - 1) * pageSize.value
    return filtered.value.slice(start, start + pageSize.value)
  })
  /** The row number of a row of the page shown: numbers run on across pages. */
  const rowNumber = (index: number) => (page.value - 1) * pageSize.value + index + 1
  const header = computed(() => {
    const o = order()
    return o ? recordHeader(o, all.value, patient()) : null
  })

  watch([mode, range], () => (page.value = 1))

  function resetFilters() {
    mode.value = '0'
    range.value = null
    page.value = 1
  }

  let ticket = 0

  async function load(): Promise<void> {
    const mine = ++ticket
    resetFilters()
    all.value = []
    const o = order()
    const p = patient()
    const admissionId = p?.id ?? p?.admissionId ?? (o as Source | null | undefined)?.admissionId
    if (!o || !isSet(o.id) || !isSet(admissionId)) {
      loading.value = false
      return
    }
    const orderId = String(o.id)
    loading.value = true
    try {
      const res = await pageExecutionOrderList({
        admissionId: admissionId as number | string,
        orderId: o.id!,
        pageNum: 1,
        pageSize: RECORD_FETCH_SIZE,
      })
      if (mine !== ticket) return
      if (succeeded(res)) {
        all.value = toExecutionRecordRows(ofOrder(toRecordList<Source>(res.result), orderId), o)
      } else {
        ElMessage.error(res?.message || '获取执行记录失败')
      }
    } catch (err) {
      if (mine !== ticket) return
      logRequestError('[RecordDialog] 获取执行记录失败:', err)
      ElMessage.error('获取执行记录失败，请重试')
    } finally {
      if (mine === ticket) loading.value = false
    }
  }

  /** Forgets an answer still on its way (the dialog closed). */
  function drop() {
    ticket++
    loading.value = false
  }

  return { all, filtered, pageRows, rowNumber, header, loading, mode, range, page, pageSize, load, drop }
}
