import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { useOrderGroup } from './useOrderGroup'
import { useTableSelectAll } from './useTableSelectAll'

const rows = [
  { id: 1, groupNo: 'G1' },
  { id: 2, groupNo: 'G1' },
  { id: 3, groupNo: 'G1' },
  { id: 4, groupNo: null },
  { id: 5, groupNo: 9 },
  { id: 6, groupNo: 9 },
  { id: 7, groupNo: 'S' },
  { id: 8, groupNo: '' },
]
const col = (property: string) => ({ property })

describe('useOrderGroup', () => {
  const g = useOrderGroup(ref(rows))

  it('gives each row its position in its group', () => {
    expect(rows.map((r) => g.getGroupPositionClass(r))).toEqual([
      'group-first',
      'group-middle',
      'group-last',
      '',
      'group-first',
      'group-last',
      'group-single',
      '',
    ])
  })

  it('merges only the group column: the first row spans the group, the others vanish', () => {
    const span = (i: number, property = 'groupNo') =>
      g.spanMethod({ row: rows[i], column: col(property), rowIndex: i, columnIndex: 3 })
    expect([0, 1, 2, 3, 4, 5, 6].map((i) => span(i))).toEqual([
      [3, 1],
      [0, 0],
      [0, 0],
      [1, 1],
      [2, 1],
      [0, 0],
      [1, 1],
    ])
    expect(span(1, 'orderName')).toBeUndefined()
  })

  it('gives the group rows of a row, the row alone without a group', () => {
    expect(g.getGroupRows(rows[1]).map((r) => r.id)).toEqual([1, 2, 3])
    expect(g.getGroupRows(rows[3]).map((r) => r.id)).toEqual([4])
  })

  it('keys by a function or another property, and never merges over rows of other orders', () => {
    const list = [
      { id: 1, g: 'A' },
      { id: 2, g: 'B' },
      { id: 3, g: 'A' },
    ]
    const byProp = useOrderGroup(() => list, 'g', 'g')
    expect(byProp.getGroupRows(list[2]).map((r) => r.id)).toEqual([1, 3])
    expect(list.map((r) => byProp.getGroupPositionClass(r))).toEqual([
      'group-single',
      'group-single',
      'group-single',
    ])
    expect(byProp.spanMethod({ row: list[0], column: col('g'), rowIndex: 0, columnIndex: 0 })).toEqual([1, 1])
    const byFn = useOrderGroup(
      () => list,
      (r) => (r.id < 3 ? 'X' : ''),
    )
    expect(byFn.groupKeyOf(list[1])).toBe('X')
    expect(list.map((r) => byFn.getGroupPositionClass(r))).toEqual(['group-first', 'group-last', ''])
  })
})

describe('useTableSelectAll', () => {
  it('clears first, then selects every selectable row', () => {
    const calls: unknown[] = []
    const table = {
      clearSelection: () => calls.push('clear'),
      toggleRowSelection: (row: { id: number }, on?: boolean) => calls.push([row.id, on]),
    }
    const s = useTableSelectAll(
      () => table,
      rows.slice(0, 3),
      (r) => r.id !== 2,
    )
    s.selectAll()
    expect(calls).toEqual(['clear', [1, true], [3, true]])
    s.clearSelection()
    expect(calls.at(-1)).toBe('clear')
  })
})
