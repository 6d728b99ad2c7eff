// The small readers the order modules share: which values count as set, numbers of numeric texts,
// joined texts. Server fields arrive as unknown; these never throw on one.
import { toText } from '@/shell/utils/format'
import { parseDecimal, toNumber } from '@/shell/utils/money'

export const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export function firstSet<T>(...values: T[]): T | undefined {
  return values.find(isSet)
}

/** A number for a numeric value (number or decimal text); undefined for missing, empty or not numeric. */
export function numberOf(value: unknown): number | undefined {
  if (!isSet(value) || typeof value === 'boolean') return undefined
  const d = parseDecimal(value)
  return d ? toNumber(d) : undefined
}

export const joinBlank = (parts: unknown[]) =>
  parts
    .map((p) => toText(p).trim())
    .filter(Boolean)
    .join(' ')

export const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v)

/** The parts of a parts text: split on "," and "，", trimmed, empties dropped. */
export const partsOf = (parts: string) =>
  parts
    .split(/[,，]/)
    .map((p) => p.trim())
    .filter(Boolean)
