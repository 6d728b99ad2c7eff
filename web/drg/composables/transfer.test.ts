import { describe, expect, it } from 'vitest'
import { filterItems, moveItems, pageAfterMove, pageItems, type TransferItem } from './transfer'

const items: TransferItem[] = ['1001', '2001', '31001', '4002', '10015'].map((label) => ({
  label,
  value: `病人${label}`,
}))

describe('transfer', () => {
  it('filters by the trimmed admission number text, then moves right and back to the front', () => {
    const found = filterItems(items, ' 1001 ')
    expect(found.map((i) => i.label)).toEqual(['1001', '31001', '10015'])
    const right = moveItems(items, [{ label: '9', value: 'x' }], new Set(found.map((i) => i.label)))
    expect(right.from.map((i) => i.label)).toEqual(['2001', '4002'])
    expect(right.to.map((i) => i.label)).toEqual(['1001', '31001', '10015', '9'])
    const back = moveItems(right.to, right.from, new Set(['1001', '31001', '10015']))
    expect(back.to.map((i) => i.label)).toEqual(['1001', '31001', '10015', '2001', '4002'])
    expect(back.from.map((i) => i.label)).toEqual(['9'])
  })

  it.each([
    [2, 20, 1], // the second page emptied
    [2, 21, 2],
    [1, 0, 1],
    [3, 40, 2],
  ])('page %s with %s items left shows page %s', (page, count, shown) => {
    expect(pageAfterMove(page, count)).toBe(shown)
  })

  it('slices pages of 20', () => {
    const many = Array.from({ length: 45 }, (_, i) => i)
    expect(pageItems(many, 3)).toEqual([40, 41, 42, 43, 44])
  })
})
