import { describe, expect, it } from 'vitest'
import {
  isAbnormal,
  listedEntries,
  pieceUnit,
  remainingPieces,
  traceStockFooter,
  traceStockHeading,
  type TraceStockEntry,
} from './traceStock'

describe('remaining pieces of a code', () => {
  it.each<[TraceStockEntry, number, boolean]>([
    [{ prepnAmount: 10, sellPieceNum: 3 }, 7, false],
    [{ prepnAmount: 10, sellPieceNum: 3, sellBoxNum: 1 }, 0, false], // a whole package sold
    [{ prepnAmount: 10, sellPieceNum: 12, sellBoxNum: 1 }, 0, true],
    [{ prepnAmount: 10, sellPieceNum: 12 }, 0, true], // never below 0
    [{ prepnAmount: '24', sellPieceNum: '2.5' }, 21.5, false],
    [{ prepnAmount: 'x', sellPieceNum: null }, 0, false], // not numeric counts as 0
  ])('%o leaves %d (abnormal %s)', (entry, left, abnormal) => {
    expect(remainingPieces(entry)).toBe(left)
    expect(isAbnormal(entry)).toBe(abnormal)
  })

  it('lists codes holding pieces and the abnormal ones', () => {
    const entries = [
      { traceCode: 'a', prepnAmount: 10, sellPieceNum: 3 },
      { traceCode: 'b', prepnAmount: 10, sellPieceNum: 0, sellBoxNum: 1 },
      { traceCode: 'c', prepnAmount: 10, sellPieceNum: 10 },
      { traceCode: 'd', prepnAmount: 10, sellPieceNum: 11, sellBoxNum: 1 },
    ]
    expect(listedEntries(entries).map((e) => e.traceCode)).toEqual(['a', 'd'])
  })
})

describe('footer', () => {
  const two = [
    { prepnAmount: 10, sellPieceNum: 3 },
    { prepnAmount: 10, sellPieceNum: 3 },
  ]
  it.each([
    [10, { boxes: '1', pieces: '4', unit: '片', codes: 2 }],
    [0, { boxes: '14', pieces: '0', unit: '片', codes: 2 }], // counted against 1
    ['x', { boxes: '14', pieces: '0', unit: '片', codes: 2 }],
    [20, { boxes: '0', pieces: '14', unit: '片', codes: 2 }],
  ])('minConversion %s', (minConversion, footer) => {
    expect(traceStockFooter(two, { minConversion, minUnit: '片' })).toEqual(footer)
  })

  it('shows decimals rounded to 4 places without trailing zeros', () => {
    const f = traceStockFooter([{ prepnAmount: '1.23456', sellPieceNum: 0 }], { minConversion: 1 })
    expect(f).toEqual({ boxes: '1', pieces: '0.2346', unit: '粒', codes: 1 })
  })
})

describe('heading', () => {
  const first = {
    physicName: '阿莫西林胶囊',
    prepnSpec: '0.25g*24粒',
    productEntName: '海正',
    produceBatchNo: 'P1',
  }
  it('takes the row first, then the first code', () => {
    expect(
      traceStockHeading({ projectName: '甲', spec: '1g', enterprise: '乙', batchNo: 'B1', split: 1 }, [
        first,
      ]),
    ).toEqual({ name: '甲【1g】 乙', splitAllowed: true, batchNo: 'B1' })
    expect(traceStockHeading({ split: 0 }, [first])).toEqual({
      name: '阿莫西林胶囊【0.25g*24粒】 海正',
      splitAllowed: false,
      batchNo: 'P1',
    })
    expect(traceStockHeading({}, []).batchNo).toBe('-')
  })
  it('counts pieces in the code unit, the row unit or 粒', () => {
    expect(pieceUnit({ preparationsUnit: '片' }, { minUnit: '粒' })).toBe('片')
    expect(pieceUnit({}, { minUnit: '袋' })).toBe('袋')
    expect(pieceUnit({}, {})).toBe('粒')
  })
})
