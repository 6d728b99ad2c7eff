// The stocktake editor's line rules, pure: which counts are filled (0 is a count: a batch found
// empty), the check before a save, the piece count its trace codes are capped by, where a picked or
// scanned batch goes, and the not-counted panel, which leaves out the batches on the sheet one by
// one, so a drug with one batch counted still offers its other batches.

import { pieceCount } from '@/stock/utils/transferLines'
import type { TransferLine } from '@/stock/types'

/** A line of the sheet: a batch of the store (InventoryBatch) with what was counted, as a transfer line. */
export type StocktakeLine = TransferLine

/** A count input is filled unless it is left empty; 0 is filled. */
export const isFilled = (value: unknown): boolean => value !== null && value !== undefined && value !== ''

/** The count inputs a line shows: maxNum with a maxUnit, num with a unit, minNum with a split minUnit. */
export function countInputs(line: StocktakeLine): ('maxNum' | 'num' | 'minNum')[] {
  const out: ('maxNum' | 'num' | 'minNum')[] = []
  if (line.maxUnit) out.push('maxNum')
  if (line.unit) out.push('num')
  if (line.minUnit && Number(line.split) === 1) out.push('minNum')
  return out
}

/** "第N行，盘点数量不能为空" for the first line with no count filled; null when every line has one. */
export function missingCountMessage(lines: StocktakeLine[]): string | null {
  const i = lines.findIndex((l) => !isFilled(l.maxNum) && !isFilled(l.num) && !isFilled(l.minNum))
  return i < 0 ? null : `第${i + 1}行，盘点数量不能为空`
}

/** The number of packages a line counts (as for transfers): the cap on its trace codes. */
export const stocktakePieces = (line: StocktakeLine): number => pieceCount(line)

/** The batch a row is: its inventoryId, else its id, as text. */
export const batchKey = (row: StocktakeLine): string => String(row.inventoryId ?? row.id ?? '')

/** The index of the line counting the row's batch; -1 for none. */
export const lineIndexOf = (lines: StocktakeLine[], row: StocktakeLine): number =>
  lines.findIndex((l) => batchKey(l) === batchKey(row))

/** The not-counted rows without the batches already on the sheet. */
export function notTakenRows<T extends StocktakeLine>(rows: T[], lines: StocktakeLine[]): T[] {
  const onSheet = new Set(lines.map(batchKey))
  return rows.filter((r) => !onSheet.has(batchKey(r)))
}

export type PickResult =
  { kind: 'added'; line: StocktakeLine } | { kind: 'counted' } | { kind: 'exists'; message: string }

const plusOne = (value: unknown): number => (Number(value) || 0) + 1

/**
 * Takes a picked row onto the lines (changing `lines` in place). Scanned (`asCode`) onto a batch
 * already counted, one is added to its largest unit; picked by hand, that is refused with the
 * "在列表中已存在" message. A new batch goes to the top as a copy, its inventoryId set from its id.
 */
export function pickRow(lines: StocktakeLine[], row: StocktakeLine, asCode: boolean): PickResult {
  const copy: StocktakeLine = { ...row, inventoryId: row.inventoryId ?? row.id }
  const i = lineIndexOf(lines, copy)
  if (i >= 0) {
    if (!asCode) return { kind: 'exists', message: `药品「${row.projectName ?? ''}」在列表中已存在` }
    const line = lines[i]
    if (line.maxUnit) line.maxNum = plusOne(line.maxNum)
    else if (line.unit) line.num = plusOne(line.num)
    else if (line.minUnit) line.minNum = plusOne(line.minNum)
    return { kind: 'counted' }
  }
  lines.unshift(copy)
  return { kind: 'added', line: copy }
}
