// The doctor's queue: the day's registrations, their status labels and colours, and the query.
import { formatLocalDate } from '@/shell/utils/format'

export const QUEUE_STATUS: readonly { value: string; label: string; color: string }[] = [
  { value: '0', label: '待诊', color: '#409eff' },
  { value: '1', label: '就诊中', color: '#529b2e' },
  { value: '2', label: '已完成', color: '#b1b3b8' },
  { value: '3', label: '已退号', color: '#F56C6C' },
]

export const statusOf = (status: unknown) => QUEUE_STATUS.find((s) => s.value === String(status ?? ''))

/** The query of one day: its first and its last second, so a registration at 23:59:59 is listed. */
export function queueQuery(day: string, status: string, condition: string) {
  return {
    status,
    condition,
    startTime: `${day} 00:00:00`,
    endTime: `${day} 23:59:59`,
  }
}

export const today = (): string => formatLocalDate(new Date())
