// The rules of the order action dialog that need no screen: the wording by role, the starting time,
// the first day the picker offers, the check before handing over and what is handed over.
import { formatDateTime, formatLocalDate } from '@/shell/utils/format'
import {
  ORDER_ACTION_CONFIG,
  type OrderActionConfig,
  type OrderActionType,
} from '@/orders/constants/orderAction'
import type { Id } from '@/shell/types'

export interface ActionOrder {
  id?: Id
  executeId?: Id
  startTime?: string
  [field: string]: unknown
}

/** The act's wording; on the nursing station every 医生 of the tip and placeholder reads 护士. */
export function actionConfig(type: OrderActionType, roleKey?: string): OrderActionConfig {
  const base = ORDER_ACTION_CONFIG[type]
  if (roleKey !== 'nurse') return base
  return {
    ...base,
    tip: base.tip.replaceAll('医生', '护士'),
    staffPlaceholder: base.staffPlaceholder.replaceAll('医生', '护士'),
    staffJob: '护士',
  }
}

const DATE_TIME = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?/

/** A local "YYYY-MM-DD[ HH:mm[:ss]]" text as a date; null when it is not one. */
export function parseLocalDateTime(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value
  if (typeof value !== 'string') return null
  const m = DATE_TIME.exec(value.trim())
  if (!m) return null
  const d = new Date(+m[1], +m[2] - 1, +m[3], +(m[4] ?? 0), +(m[5] ?? 0), +(m[6] ?? 0))
  return d.getMonth() === +m[2] - 1 && d.getDate() === +m[3] ? d : null
}

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate())

/**
 * The time the dialog starts with: now; for processing a day before today, that day at the current
 * time of day.
 */
export function initialActionTime(type: OrderActionType, processDate?: string, now = new Date()): string {
  if (type === 'process' && processDate) {
    const day = parseLocalDateTime(processDate)
    if (day && startOfDay(day) < startOfDay(now)) {
      return `${formatLocalDate(day)} ${formatDateTime(now).slice(11)}`
    }
  }
  return formatDateTime(now)
}

/**
 * The first day the picker offers, or null for every day: submitting from the admission day,
 * stopping, checking and rejecting from the day of the earliest start among the chosen and listed
 * orders. The day itself is offered: an act later that day is as valid as the admission or start.
 */
export function actionFirstDay(
  type: OrderActionType,
  input: { admissionTime?: unknown; orders?: readonly ActionOrder[]; allOrders?: readonly ActionOrder[] },
): Date | null {
  if (type === 'process') return null
  if (type === 'submit') {
    const admitted = parseLocalDateTime(input.admissionTime)
    return admitted ? startOfDay(admitted) : null
  }
  const starts = [...(input.orders ?? []), ...(input.allOrders ?? [])]
    .map((o) => parseLocalDateTime(o.startTime))
    .filter((d): d is Date => d !== null)
  if (!starts.length) return null
  return startOfDay(new Date(Math.min(...starts.map((d) => d.getTime()))))
}

/** The picker's disabled-date test for a first day. */
export const isDayBefore = (day: Date, firstDay: Date | null): boolean =>
  firstDay !== null && startOfDay(day) < firstDay

export interface OrderActionPayload {
  /** the orders' ids; for processing their executions' ids */
  orderIds: Id[]
  submitTime: string
  doctorId: string
  doctorName: string
  remark: string
  /** the act was the one on every listed order (全部提交, 全部停止, ...) */
  all: boolean
}

export interface ActionInput {
  type: OrderActionType
  config: OrderActionConfig
  all: boolean
  orders: readonly ActionOrder[]
  allOrders: readonly ActionOrder[]
  time: string
  staffId: string
  staff: readonly { value: string; label: string }[]
  remark: string
}

/** The warning that stops the act, or what the dialog hands over. */
export function buildActionPayload(
  input: ActionInput,
): { warning: string } | { payload: OrderActionPayload } {
  if (!input.staffId) return { warning: input.config.staffPlaceholder }
  const remark = input.remark.trim()
  if (input.type === 'reject' && !remark) return { warning: '请输入驳回原因' }
  const rows = input.all ? input.allOrders : input.orders
  // A process act names executions: the row's executeId, else its id (a list of executions).
  const orderIds = rows
    .map((r) => (input.type === 'process' ? (r.executeId ?? r.id) : r.id))
    .filter((id): id is Id => id !== undefined && id !== null && id !== '')
  if (!orderIds.length) return { warning: input.config.emptyMessage }
  const doctorName = input.staff.find((s) => s.value === input.staffId)?.label ?? ''
  return {
    payload: {
      orderIds,
      submitTime: input.time,
      doctorId: input.staffId,
      doctorName,
      remark,
      all: input.all,
    },
  }
}

/** The reject reason dialog's check: a reason, and an auditor unless none is asked for. */
export function checkRejectReason(input: {
  reason: string
  auditorId?: string
  defaultAuditorId?: string
  hideAuditor?: boolean
}): { warning: string } | { reason: string; auditorId: string } {
  const reason = input.reason.trim()
  if (!reason) return { warning: '请输入驳回原因' }
  const auditorId = input.auditorId || input.defaultAuditorId || ''
  if (!input.hideAuditor && !auditorId) return { warning: '请选择审核人' }
  return { reason, auditorId }
}
