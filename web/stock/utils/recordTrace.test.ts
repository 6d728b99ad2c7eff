import { describe, expect, it } from 'vitest'
import { stockInTrace, stockOutHasTrace } from './recordTrace'

const code = { traceCode: '81234567890123456789' }

describe('stockInTrace', () => {
  it.each([
    [
      'a purchase stock-in asks by the order line, codes or not',
      1001,
      { sourceId: 7, traceCodeList: [] },
      { purchaseOrderDetailsId: 7 },
    ],
    ['the type may come as text', '1001', { sourceId: 7 }, { purchaseOrderDetailsId: 7 }],
    [
      'another stock-in with codes asks by the source record',
      1003,
      { sourceId: 9, traceCodeList: [code] },
      { stockInSourceId: 9 },
    ],
    ['another stock-in without codes has none', 1003, { sourceId: 9, traceCodeList: [] }, null],
    ['a missing code list counts as none', 1003, { sourceId: 9, traceCodeList: null }, null],
  ])('%s', (_, type, line, want) => {
    expect(stockInTrace(type, line)).toEqual(want)
  })
})

describe('stockOutHasTrace', () => {
  it.each([
    ['WESTERN_MEDICINE', true],
    ['CHINESE_PATENT_MEDICINE', true],
    ['CHINESE_MEDICINE_DECOCTION_PIECES', false],
    [undefined, false],
  ])('%s → %s', (projectType, want) => {
    expect(stockOutHasTrace({ projectType })).toBe(want)
  })
})
