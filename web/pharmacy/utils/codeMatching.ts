// What 对码 sends for a chosen insurance catalogue row, and which row a multiple tick keeps.
import type { GoodsRecord } from '@/pharmacy/types'

/** A row of the insurance drug catalogue. */
export interface InsuranceCatalogueRow {
  registeredProductName?: string
  registeredOutlook?: string
  nameOrLhoder?: string
  realityMedicineModel?: string
  productInsuranceType?: string
  factor?: number | string
  minUnit?: string
  unit?: string
  approvalCode?: string
  goodsCode?: string
  goodsStandardCode?: string
  projectName?: string
  [field: string]: unknown
}

/**
 * The row to keep when a tick leaves several rows ticked: the one ticked last, that is the last row of
 * the new selection that was not ticked before (the header box ticks all: the last row stays).
 */
export function lastTicked<T>(before: readonly T[], after: readonly T[]): T | undefined {
  const added = after.filter((row) => !before.includes(row))
  return added.length ? added[added.length - 1] : after[after.length - 1]
}

export const matchPayload = (record: GoodsRecord, row: InsuranceCatalogueRow) => ({
  id: record.id,
  type: record.type,
  chsName: row.projectName || row.registeredProductName,
  chsCode: row.goodsCode,
  classAb: row.productInsuranceType,
})

/** Clearing empties the insurance name and code and the national base code; the class stays. */
export const clearPayload = (record: GoodsRecord) => ({
  id: record.id,
  chsName: '',
  chsCode: '',
  baseCode: '',
})

/** The rows of an answer that is a list, or a list wrapped as {list}. */
export function rowsOf<T>(result: unknown): T[] {
  if (Array.isArray(result)) return result as T[]
  const list = (result as { list?: unknown } | null | undefined)?.list
  return Array.isArray(list) ? (list as T[]) : []
}
