// Selecting every row of an Element Plus table from outside it.
import { toValue, type MaybeRefOrGetter } from 'vue'

export interface SelectableTable<R> {
  clearSelection: () => void
  toggleRowSelection: (row: R, selected?: boolean) => void
}

export function useTableSelectAll<R>(
  table: MaybeRefOrGetter<SelectableTable<R> | null | undefined>,
  rows: MaybeRefOrGetter<readonly R[]>,
  /** rows the table does not let the user select (its toggle ignores the column's own test) */
  selectable: (row: R) => boolean = () => true,
) {
  function selectAll() {
    const t = toValue(table)
    if (!t) return
    t.clearSelection()
    for (const row of toValue(rows)) if (selectable(row)) t.toggleRowSelection(row, true)
  }
  const clearSelection = () => toValue(table)?.clearSelection()
  return { selectAll, clearSelection }
}
