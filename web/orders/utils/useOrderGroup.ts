// Groups of an order table: rows sharing a non-empty group key (their groupNo, or what a given key
// function or property gives) form a group in list order. The table merges the group column over
// each run of adjacent group rows and draws one bracket over it.
import { toText } from '@/shell/utils/format'
import { computed, toRaw, toValue, type MaybeRefOrGetter } from 'vue'

export type GroupPosition = 'group-single' | 'group-first' | 'group-middle' | 'group-last' | ''

type Row = Record<string, unknown>
export type GroupKey<R> = ((row: R) => unknown) | string

const keyText = (v: unknown) => toText(v).trim()

export interface SpanArgs<R> {
  row: R
  column: { property?: string }
  rowIndex: number
  columnIndex: number
}

/**
 * `key` names the row's group (default its groupNo); `columnProp` is the merged column's property.
 * Only adjacent rows are merged: a group split by other rows (the server lists a group together)
 * shows as separate brackets rather than a cell spanning rows of other orders.
 */
export function useOrderGroup<R extends Row>(
  rows: MaybeRefOrGetter<readonly R[]>,
  key: GroupKey<R> = 'groupNo',
  columnProp = 'groupNo',
) {
  const groupKeyOf = (row: R): string => keyText(typeof key === 'function' ? key(row) : row[key])

  /** Per row index: the length of the run it starts (0 inside a run) and its position class. */
  const layout = computed(() => {
    const list = toValue(rows)
    const spans: number[] = new Array<number>(list.length).fill(1)
    const positions: GroupPosition[] = new Array<GroupPosition>(list.length).fill('')
    let i = 0
    while (i < list.length) {
      const k = groupKeyOf(list[i])
      let end = i + 1
      if (k) while (end < list.length && groupKeyOf(list[end]) === k) end++
      if (k) {
        const n = end - i
        for (let j = i; j < end; j++) {
          spans[j] = j === i ? n : 0
          positions[j] =
            n === 1 ? 'group-single' : j === i ? 'group-first' : j === end - 1 ? 'group-last' : 'group-middle'
        }
      }
      i = end
    }
    // By the raw row: a table hands its cells reactive copies of the rows it was given.
    const index = new Map<R, number>(list.map((r, at) => [toRaw(r), at]))
    return { spans, positions, list, index }
  })

  const indexOf = (row: R) => layout.value.index.get(toRaw(row)) ?? -1

  function spanMethod({ row, column, rowIndex }: SpanArgs<R>): [number, number] | undefined {
    if (column.property !== columnProp) return undefined
    const index = toRaw(layout.value.list[rowIndex]) === toRaw(row) ? rowIndex : indexOf(row)
    if (index < 0) return undefined
    const span = layout.value.spans[index]
    return span === 0 ? [0, 0] : [span, 1]
  }

  /** Every row of the row's group, in list order; the row alone when it has none. */
  function getGroupRows(row: R): R[] {
    const k = groupKeyOf(row)
    if (!k) return [row]
    return toValue(rows).filter((r) => groupKeyOf(r) === k)
  }

  function getGroupPositionClass(row: R): GroupPosition {
    const index = indexOf(row)
    return index < 0 ? '' : layout.value.positions[index]
  }

  return { groupKeyOf, spanMethod, getGroupRows, getGroupPositionClass }
}
