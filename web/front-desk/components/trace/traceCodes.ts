// The rules the two trace-code dialogs share: what a scanned text becomes, how a new code is
// marked split, and which codes a line still accepts.
import { formatDateTime, toText } from '@/shell/utils/format'
import type { SplitFlag, TraceCodeEntry, TraceCodeLine } from '@/front-desk/api/charge'

export const TRACE_CODE_MAX_LENGTH = 20
export const TOO_MANY_CODES = '溯源码数量不能大于项目数量，请删除后添加~'
export const NOT_ON_LINE = '该溯源码在本次订单中不存在'
export const ALREADY_CHOSEN = '请勿重复添加~'

/** A scanner ends its text with Enter: only what comes before the first line break is the code. */
export function cutAtLineBreak(value: string): string {
  const i = value.search(/[\r\n]/)
  return (i < 0 ? value : value.slice(0, i)).trim()
}

/**
 * A code is sold whole (0) when the line is counted in its package unit, that is when its retail
 * unit or its unit is the unit it was stocked in; otherwise it is sold by the smallest unit (1).
 */
export function splitFlagOf(line: TraceCodeLine): SplitFlag {
  const stocked = toText(line.warehousingUnit)
  return toText(line.retailUnit) === stocked || toText(line.unit) === stocked ? 0 : 1
}

export const isReturned = (entry: Pick<TraceCodeEntry, 'returnFlag'>) => Number(entry.returnFlag) === 1

/** The bill statuses in which the dialog takes and removes codes: 1 open, 2 being charged. */
export const isEditableStatus = (status: unknown) => toText(status) === '1' || toText(status) === '2'
/** Codes of a bill being charged are saved with the line at once; otherwise they travel with the bill. */
export const savesAtOnce = (status: unknown) => toText(status) === '2'

export type AddResult = { added: TraceCodeEntry } | { refused: string } | { ignored: true }

/** A new code for the line: none for an empty text, refused once the line holds `num` codes. */
export function newTraceCode(list: TraceCodeEntry[], value: string, line: TraceCodeLine): AddResult {
  const code = cutAtLineBreak(value)
  if (!code) return { ignored: true }
  if (list.length >= Number(line.num ?? 0)) return { refused: TOO_MANY_CODES }
  return { added: { traceCode: code, createdAt: formatDateTime(), splitFlag: splitFlagOf(line) } }
}

/** A code picked to come back with a refund: it must be one of the line's, and picked once. */
export function pickReturnCode(
  collected: TraceCodeEntry[],
  chosen: string[],
  value: string,
): { picked: string } | { refused: string } | { ignored: true } {
  const code = cutAtLineBreak(value)
  if (!code) return { ignored: true }
  if (!collected.some((e) => e.traceCode === code)) return { refused: NOT_ON_LINE }
  if (chosen.includes(code)) return { refused: ALREADY_CHOSEN }
  return { picked: code }
}
