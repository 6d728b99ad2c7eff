import { describe, expect, it } from 'vitest'
import {
  missingCountMessage,
  notTakenRows,
  pickRow,
  stocktakePieces,
  type StocktakeLine,
} from './stocktakeLines'

const box = { unit: '盒', minUnit: '片', maxUnit: '箱', maxConversion: 10, minConversion: 10, split: 1 }

describe('missingCountMessage', () => {
  it.each<[string, StocktakeLine[], string | null]>([
    ['0 in every unit is a count', [{ ...box, maxNum: 0, num: 0, minNum: 0 }], null],
    ['one unit filled is enough', [{ ...box, num: 14 }], null],
    ['a text 0 is filled', [{ ...box, minNum: '0' }], null],
    [
      'empty inputs are none',
      [
        { ...box, num: 3 },
        { ...box, maxNum: '', num: null },
      ],
      '第2行，盘点数量不能为空',
    ],
    ['the first line without stops', [{ ...box }, { ...box }], '第1行，盘点数量不能为空'],
    ['no lines, nothing to refuse', [], null],
  ])('%s', (_, lines, want) => expect(missingCountMessage(lines)).toBe(want))
})

describe('stocktakePieces', () => {
  it.each<[StocktakeLine, number]>([
    [{ ...box, maxNum: 1, num: 2, minNum: 3 }, 13],
    [{ ...box, num: 0, minNum: 0 }, 0],
    [{ ...box, num: 14, minNum: 2 }, 15],
  ])('%o counts %i packages', (line, want) => expect(stocktakePieces(line)).toBe(want))
})

describe('the not-counted panel', () => {
  const rows: StocktakeLine[] = [
    { id: 1, projectCode: 'YP1004', batchNo: 'A' },
    { id: 2, projectCode: 'YP1004', batchNo: 'B' },
    { id: 3, projectCode: 'YP1005', batchNo: 'C' },
  ]
  it('hides only the counted batch, not the drug', () => {
    expect(
      notTakenRows(rows, [{ id: 1, inventoryId: '1', projectCode: 'YP1004' }]).map((r) => r.batchNo),
    ).toEqual(['B', 'C'])
  })
  it('keeps everything while nothing is counted', () => expect(notTakenRows(rows, [])).toHaveLength(3))
})

describe('pickRow', () => {
  it('adds a new batch on top with its inventoryId, then a scan adds to its largest unit', () => {
    const lines: StocktakeLine[] = [{ ...box, id: 9, inventoryId: 9 }]
    expect(pickRow(lines, { ...box, id: 5, projectName: '甲' }, false).kind).toBe('added')
    expect(lines[0].inventoryId).toBe(5)
    expect(pickRow(lines, { ...box, id: '5' }, true)).toEqual({ kind: 'counted' })
    expect(lines[0].maxNum).toBe(1)
    expect(pickRow(lines, { ...box, id: 5, projectName: '甲' }, false)).toEqual({
      kind: 'exists',
      message: '药品「甲」在列表中已存在',
    })
    const packs: StocktakeLine[] = [{ unit: '盒', id: 1, num: 3 }]
    pickRow(packs, { unit: '盒', id: 1 }, true)
    expect(packs[0].num).toBe(4)
  })
})
