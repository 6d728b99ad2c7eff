// The money and drug spec texts (strength and pack) of the inpatient deposit and fee screens and the drug
// screens. Every screen that shows these values goes through these two functions, so that a price
// or a drug spec reads the same everywhere.

import { formatAmount } from '@/shell/utils/money'

/**
 * "0.00" for null, undefined and anything that is not a number; else the amount rounded half up to two
 * decimals by the money module (1.005 gives "1.01", where a float's toFixed gives "1.00").
 */
export function formatMoney(value: unknown): string {
  return formatAmount(value, 2, '0.00')
}

/** The fields of a drug record that make up its spec text. */
export interface DrugSpecSource {
  content?: string | number | null
  contentUnit?: string | null
  minConversion?: string | number | null
  minUnit?: string | null
  spec?: string | null
  codeTrustSpec?: string | null
  [field: string]: unknown
}

// Present means set, not empty and not zero: a content of 0 says nothing about the package.
const present = (v: unknown): boolean =>
  v !== null && v !== undefined && String(v).trim() !== '' && Number(v) !== 0

/**
 * "0.25g*24片" when content, its unit, the conversion and the smallest unit are all known; else the
 * record's own spec text, else the traceability platform's, else "".
 */
export function formatDrugSpec(drug: DrugSpecSource | null | undefined): string {
  if (!drug) return ''
  const { content, contentUnit, minConversion, minUnit } = drug
  if ([content, contentUnit, minConversion, minUnit].every(present)) {
    return `${content}${contentUnit}*${minConversion}${minUnit}`
  }
  return drug.spec || drug.codeTrustSpec || ''
}
