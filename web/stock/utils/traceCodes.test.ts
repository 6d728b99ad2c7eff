import { describe, expect, it } from 'vitest'
import type { TraceCodeEntry } from '@/stock/types'
import {
  addEntryCode,
  enteredCount,
  expectedCodeCount,
  fullPack,
  loadedStatuses,
  remainingStock,
  removeLineCode,
  savePlan,
  scanLineCode,
  scanModeOf,
  stockUnit,
  traceDetailQuery,
} from './traceCodes'

const code = (n: number) => `8${String(n).padStart(19, '0')}`
const now = new Date(2026, 11, 16, 8, 30, 5)

describe('remaining pieces of a code', () => {
  it('a full pack is minConversion above 1, else 1; stock counts in minUnit when it differs', () => {
    expect([fullPack({ minConversion: 10 }), fullPack({ minConversion: 1 }), fullPack({})]).toEqual([
      10, 1, 1,
    ])
    expect(stockUnit({ unit: '盒', minUnit: '片' })).toBe('片')
    expect(stockUnit({ unit: '盒', minUnit: '盒' })).toBe('盒')
  })

  it('each num is held within 0 .. the pack, a missing one counts as full', () => {
    const rows = [{ num: 4 }, { num: -3 }, { num: 25 }, { num: undefined }, { num: 'x' }, { num: '2.5' }]
    expect(remainingStock(rows, 10)).toBe(4 + 0 + 10 + 10 + 10 + 2.5)
  })
})

describe('entry dialog codes', () => {
  const rules = { limit: 2, showStockNum: false, pack: 10, now }

  it('a 19-character code is refused with the 20-character rule and stays in the box', () => {
    expect(addEntryCode([], code(1).slice(1), rules)).toEqual({
      kind: 'refused',
      message: '追溯码格式错误，请输入20位及以上的字符',
      keep: true,
    })
  })

  it('the line count caps the codes; duplicates are refused; new codes go first', () => {
    let rows: TraceCodeEntry[] = []
    for (const n of [1, 2]) {
      const outcome = addEntryCode(rows, ` ${code(n)} `, rules)
      if (outcome.kind !== 'added') throw new Error(outcome.kind)
      rows = outcome.rows
    }
    expect(rows.map((r) => r.traceCode)).toEqual([code(2), code(1)])
    expect(rows[0].createdAt).toBe('2026-12-16 08:30:05')
    expect(addEntryCode(rows, code(3), rules)).toMatchObject({
      message: '追溯码数量不能大于项目数量，请删除后添加~',
    })
    expect(addEntryCode(rows, code(1), rules)).toMatchObject({
      message: '追溯码已存在，请删除后添加~',
      keep: false,
    })
    expect(addEntryCode(rows, '  ', rules)).toEqual({ kind: 'ignored' })
  })

  it('with stock shown there is no cap and each code starts at the full pack', () => {
    const rows = [{ traceCode: code(1) }, { traceCode: code(2) }]
    const outcome = addEntryCode(rows, code(3), { ...rules, showStockNum: true })
    expect(outcome.kind === 'added' && outcome.rows[0]).toMatchObject({ traceCode: code(3), num: 10 })
  })

  it.each([
    [{ stockInNum: 3 }, 3],
    [{ stockInNum: 3, maxUnit: '箱', maxNum: 2, maxConversion: 5 }, 13],
    [{ stockInNum: 0, minUnit: '片', minNum: 4 }, 1],
    [{ stockInNum: '' }, 0],
  ])('a warehouse line %o expects %i codes', (line, expected) => {
    expect(expectedCodeCount(line)).toBe(expected)
  })
})

describe('scan dialog of a purchase line', () => {
  const line = { minConversion: 10, minUnit: '片', unit: '盒' }
  const bill: TraceCodeEntry[] = [
    { traceCode: code(1), status: 0 },
    { traceCode: code(2), status: 1 },
    { traceCode: code(3), status: 2 },
  ]

  it('works on the bill only when there is one and the server holds codes', () => {
    expect([scanModeOf(true, 5), scanModeOf(true, 0), scanModeOf(false, 5)]).toEqual([
      'bill',
      'manual',
      'manual',
    ])
  })

  it('bill mode: a scan marks its code, a second scan or a stranger code is refused', () => {
    const first = scanLineCode(bill, code(1), 'bill', line)
    if (first.kind !== 'changed') throw new Error(first.kind)
    expect(first.rows[0].status).toBe(1)
    expect(scanLineCode(first.rows, code(1), 'bill', line)).toEqual({
      kind: 'refused',
      message: '该追溯码已扫码，无需重复录入！',
    })
    expect(scanLineCode(bill, code(9), 'bill', line)).toMatchObject({
      message: '不是本批次追溯码/已保存过，请核对',
    })
  })

  it('bill mode: removing a scanned code sets it back and the save takes it back; locked codes stay', () => {
    const loaded = loadedStatuses(bill)
    expect(removeLineCode(bill, 2, 'bill')).toMatchObject({ message: '已上报入库/已退货的追溯码不能移除！' })
    expect(removeLineCode(bill, 0, 'bill')).toEqual({
      kind: 'warned',
      message: '该追溯码还未扫码，无需移除！',
    })
    const removed = removeLineCode(bill, 1, 'bill')
    if (removed.kind !== 'changed') throw new Error(removed.kind)
    const scanned = scanLineCode(removed.rows, code(1), 'bill', line)
    if (scanned.kind !== 'changed') throw new Error(scanned.kind)
    expect(savePlan(scanned.rows, loaded, 'bill')).toEqual({
      manual: [],
      scanned: [code(1)],
      undo: [code(2)],
    })
    expect(enteredCount(scanned.rows, 'bill')).toBe(2)
  })

  it('manual mode: typed codes are new rows, removed loaded codes are taken back', () => {
    const loadedRows: TraceCodeEntry[] = [{ traceCode: code(5), status: 1 }]
    const loaded = loadedStatuses(loadedRows)
    const added = scanLineCode(loadedRows, code(6), 'manual', line)
    if (added.kind !== 'changed') throw new Error(added.kind)
    expect(added.rows[1]).toMatchObject({
      prepnAmount: 10,
      preparationsUnit: '片',
      pkgUnitDesc: '盒',
      manual: true,
    })
    expect(scanLineCode(added.rows, code(6), 'manual', line)).toMatchObject({ message: '该追溯码已录入！' })
    const gone = removeLineCode(added.rows, 0, 'manual')
    if (gone.kind !== 'changed') throw new Error(gone.kind)
    expect(savePlan(gone.rows, loaded, 'manual')).toEqual({ manual: [code(6)], scanned: [], undo: [code(5)] })
  })
})

describe('detail list query', () => {
  it.each([
    [
      'a stock-in source',
      { batchNo: 'B1', projectId: 7 },
      { stockInSourceId: 3 },
      { stockInSourceId: 3, batchNo: 'B1' },
    ],
    [
      'an order line by prop',
      { projectId: 7 },
      { purchaseOrderDetailsId: 11 },
      { purchaseOrderDetailsId: 11 },
    ],
    ['an order line on the data', { purchaseOrderDetailsId: 12 }, {}, { purchaseOrderDetailsId: 12 }],
    ['a drug batch', { projectId: 7, batchNo: 'B1' }, {}, { projectId: 7, batchNo: 'B1' }],
    ['a stock-out line with a drug but no batch', { projectId: 7 }, {}, null],
  ])('%s', (_, data, ids, expected) => {
    expect(traceDetailQuery(data, ids)).toEqual(expected)
  })
})
