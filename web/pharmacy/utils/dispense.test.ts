import { describe, expect, it } from 'vitest'
import type { DispenseGroup, DispenseLine } from '@/pharmacy/dispensing/types'
import {
  NOTHING_TO_RETURN,
  RETURN_TOO_LARGE,
  RETURN_TOO_SMALL,
  bulkAllowed,
  checkReturnCount,
  dispenseSummary,
  dispensedCodes,
  groupFooter,
  initiallyTicked,
  insertFor,
  returnAll,
  returnBody,
  returnRows,
  serviceSummary,
  statusTagOf,
  takeReturnCodes,
} from './dispense'

const line = (id: number, patch: Partial<DispenseLine> = {}): DispenseLine => ({
  id,
  num: 2,
  returnNum: 0,
  split: 0,
  status: 1,
  ...patch,
})

const west: DispenseGroup = {
  type: 1,
  typeName: '西药处方',
  totalPrice: '12.5',
  dispenseProjectList: [line(1), line(2, { status: 3 }), line(3, { split: 1 })],
}
const herbs: DispenseGroup = {
  type: 3,
  typeName: '中药处方',
  totalPrice: 30,
  usageInfo: { doseCount: 7, requirement: '水煎服', frequency: '一日两次', remark: '' },
  dispenseProjectList: [line(10, { num: 10, unit: 'g' })],
}

describe('texts of the services and groups', () => {
  it('names each group with its line count, four blanks apart', () => {
    expect(serviceSummary([west, herbs])).toBe('西药处方(3种)    中药处方(1种)')
    expect(dispenseSummary([west, herbs], new Set([1, 10]))).toBe('西药处方(1种)    中药处方(1种)')
    expect(dispenseSummary([west, herbs], new Set([10]))).toBe('中药处方(1种)')
  })

  it('writes the foot of Chinese and other groups, leaving out what is not set', () => {
    expect(groupFooter(herbs)).toBe('共 7 剂，水煎服，一日两次，合计：￥30.00')
    expect(groupFooter({ ...herbs, type: 5, usageInfo: { doseCount: 3, remark: '饭后' } })).toBe(
      '共 3 剂，备注：饭后，合计：￥30.00',
    )
    expect(groupFooter(west)).toBe('共 3 种， 合计：￥12.50')
  })

  it.each([
    [1, { label: '待发药', color: '' }],
    ['2', { label: '已发药', color: '#529b2e' }],
    [3, { label: '已退药', color: '#c45656' }],
    [4, { label: '取消发药', color: '#E6A23C' }],
  ])('tags state %s', (status, tag) => {
    expect(statusTagOf(status)).toEqual(tag)
  })

  it('keeps an unknown state as named', () => {
    expect(statusTagOf(9, '其他')).toEqual({ label: '其他', color: '' })
  })
})

describe('ticking and inserts', () => {
  it('ticks only the lines still to be dispensed', () => {
    expect(initiallyTicked([west, herbs])).toEqual([1, 3, 10])
    const allReturned: DispenseGroup = { type: 1, dispenseProjectList: [line(1, { status: 3 })] }
    expect(initiallyTicked([allReturned])).toEqual([])
  })

  it.each([
    [1, { code: 'X1' }, { open: 'west' }],
    [6, { code: 'X1' }, { open: 'west' }],
    [2, {}, { missing: '该项目暂无说明' }],
    [5, { chsCode: 'T1' }, { open: 'ch' }],
    [3, { code: 'X1' }, { missing: '该项目暂无说明' }],
    [7, { countryCode: 'C1' }, { open: 'service' }],
    [4, { code: 'X1', chsCode: 'T', countryCode: 'C' }, { none: true }],
  ])('group type %s with %o opens %o', (type, codes, expected) => {
    expect(insertFor(type, line(1, codes))).toEqual(expected)
  })
})

describe('return rows', () => {
  it('offers a Chinese line its per-dose count times the doses', () => {
    const [row] = returnRows([herbs])
    expect(row).toMatchObject({ num: '70', returnable: '70', returned: '0', locked: false })
    const [noDoses] = returnRows([{ ...herbs, usageInfo: null }])
    expect(noDoses.num).toBe('10')
  })

  it('counts what is left exactly and locks split, 0 and 8 lines', () => {
    const rows = returnRows([
      {
        type: 1,
        dispenseProjectList: [
          line(1, { num: '0.3', returnNum: '0.1' }),
          line(2, { split: 1 }),
          line(3, { status: 0 }),
          line(4, { status: 8 }),
        ],
      },
    ])
    expect(rows.map((r) => [r.returnable, r.locked])).toEqual([
      ['0.2', false],
      ['2', true],
      ['2', true],
      ['2', true],
    ])
    expect(bulkAllowed(rows)).toBe(false)
    expect(bulkAllowed(rows.slice(0, 3))).toBe(true)
  })

  it.each([
    [-1, { refused: RETURN_TOO_SMALL }],
    [3, { refused: RETURN_TOO_LARGE }],
    [0, { count: 0 }],
    [2, { count: 2 }],
    [null, { count: null }],
  ])('checks a typed count of %s', (value, expected) => {
    const [row] = returnRows([{ type: 1, dispenseProjectList: [line(1, { num: 3, returnNum: 1 })] }])
    expect(checkReturnCount(row, value)).toEqual(expected)
  })

  it('takes no count on a locked row', () => {
    const [row] = returnRows([{ type: 1, dispenseProjectList: [line(1, { split: 1 })] }])
    expect(checkReturnCount(row, 1)).toEqual({ count: null })
  })

  it('returns all that is left of the unlocked rows and sends only counts above 0', () => {
    const rows = returnRows([west, herbs])
    returnAll(rows)
    expect(rows.map((r) => r.returnCount)).toEqual([2, 2, null, 70])
    rows[1].returnCount = 0
    expect(returnBody(rows)).toEqual({
      lines: [
        { id: 1, returnNum: 2 },
        { id: 10, returnNum: 70 },
      ],
    })
    expect(returnBody(returnRows([west]))).toEqual({ refused: NOTHING_TO_RETURN })
  })

  it('carries chosen codes with the return and counts them', () => {
    const rows = returnRows([west])
    expect(takeReturnCodes(rows[0], ['A', 'B'])).toBeNull()
    expect(rows[0].returnCount).toBe(2)
    expect(takeReturnCodes(rows[0], ['A', 'B', 'C'])).toEqual({ refused: RETURN_TOO_LARGE })
    expect(rows[0].traceCodes).toEqual(['A', 'B'])
    expect(returnBody(rows)).toEqual({ lines: [{ id: 1, returnNum: 2, traceCodeList: ['A', 'B'] }] })
    takeReturnCodes(rows[0], [])
    expect(rows[0].returnCount).toBeNull()
  })
})

describe('codes sent with the dispensing', () => {
  it('sends the looked-at codes of ticked lines only', () => {
    const edited = new Map([
      [1, [{ traceCode: 'A'.repeat(20), splitFlag: 0 }]],
      [2, []],
      [5, [{ traceCode: 'B'.repeat(20), splitFlag: 1 }]],
    ])
    expect(dispensedCodes([1, 2, 3], edited)).toEqual([
      { id: 1, traceCodeList: [{ traceCode: 'A'.repeat(20), splitFlag: 0 }] },
      { id: 2, traceCodeList: [] },
    ])
  })
})
