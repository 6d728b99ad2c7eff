// What the order editors share: the dictionary item shape, the number input helpers and small
// readers of a row.
import {
  decimalFormatter,
  decimalParser,
  integerFormatter,
  integerParser,
} from '@/outpatient/utils/numberInput'

export interface DictOption {
  text: string
  value?: string | number | null
  dictId?: string | number
  [field: string]: unknown
}

export interface NumberFormatters {
  decimalFormatter: (v: string) => string
  decimalParser: (v: string) => string
  integerFormatter: (v: string) => string
  integerParser: (v: string) => string
}

export const defaultFormatters: NumberFormatters = {
  decimalFormatter,
  decimalParser,
  integerFormatter,
  integerParser,
}

/** Entrust options arrive as names or as {label, value}. */
export type EntrustOption = string | { label?: string; value?: string }
export const entrustNames = (options: readonly EntrustOption[]): string[] =>
  options.map((o) => (typeof o === 'string' ? o : (o.value ?? o.label ?? ''))).filter(Boolean)

export const isSplit = (row: Record<string, unknown>): boolean =>
  row.split === true || String(row.split) === '1'
