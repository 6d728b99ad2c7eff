/**
 * The two ends a list query sends for a date range: both under `from` and `to` when both days are
 * chosen, nothing at all for a cleared or half-filled range (the server then filters no time).
 */
export function rangeEnds(
  range: readonly unknown[] | null | undefined,
  from = 'startTime',
  to = 'endTime',
): Record<string, string> {
  if (!Array.isArray(range) || range.length !== 2) return {}
  const [first, last] = range as unknown[]
  const day = (v: unknown) => (typeof v === 'string' ? v.trim() !== '' : v !== undefined && v !== null)
  return day(first) && day(last) ? { [from]: String(first), [to]: String(last) } : {}
}
