// The price inputs show "￥ " and thousands separators; what is typed is read back without them.
import { groupThousands } from '@/shell/utils/money'

/** The text a price input shows for its value: "￥ 1,234.5" ("" for nothing). */
export function formatPriceInput(value: unknown): string {
  if (value === null || value === undefined) return ''
  const raw = String(value)
  if (raw.trim() === '') return ''
  return `￥ ${groupThousands(raw)}`
}

/** What was typed, without "￥", blanks and commas. */
export const parsePriceInput = (text: string): string => text.replace(/[￥\s,]/g, '')
