import { describe, expect, it } from 'vitest'
import {
  buildCodeMap,
  returnCodeCount,
  returnLinesProblem,
  typeReturnCount,
  type ReturnLine,
} from '@/stock/utils/returnChecks'

const codes = (...list: string[]) => list.map((traceCode) => ({ traceCode }))
const code20 = (n: number) => `8${String(n).padStart(19, '0')}`

describe('本次退货数量 as typed', () => {
  // 盒 of 10 片 at 12.5 a 盒; 3 left to return.
  const box: ReturnLine = { unit: '盒', minUnit: '片', minConversion: 10, purchasePrice: 12.5, refundNum: 3 }
  it.each([
    [
      'a pack count: price × count',
      { ...box, purchaseUnit: '盒', stockInUnit: '盒' },
      '2',
      '2',
      '25.00',
      undefined,
    ],
    // Bought and stocked in 片: 3 片 are 3/10 of the pack price, not 3 packs.
    [
      'a count of minimum units',
      { ...box, purchaseUnit: '片', stockInUnit: '片' },
      '3',
      '3',
      '3.75',
      undefined,
    ],
    ['above what is returnable', box, '5', '', '', '退货数量不能大于可退数量'],
    ['negative', box, '-1', '', '', '退货数量需要大于0'],
    ['0 is no return: no amount', box, '0', '0', '', undefined],
    ['letters are dropped', box, '1a', '1', '12.50', undefined],
  ])('%s', (_name, line, text, returnNum, returnPrice, message) => {
    expect(typeReturnCount(line, text)).toEqual(
      message ? { returnNum, returnPrice, message } : { returnNum, returnPrice },
    )
  })

  it('asks the trace-code dialog for the whole part of the count', () => {
    expect([returnCodeCount({ returnNum: '2.6' }), returnCodeCount({ returnNum: '' })]).toEqual([2, 0])
  })
})

describe('the checks before a pharmacy return is saved', () => {
  const map = buildCodeMap([
    {
      lineId: 1,
      codes: [
        { traceCode: code20(1), status: 2 },
        { traceCode: code20(2), status: 3 },
      ],
    },
    { lineId: 2, codes: [{ traceCode: code20(3), status: 0 }] },
  ])

  it('marks lines holding codes that can go back, and is complete only when every line answered', () => {
    expect([...map.marked]).toEqual(['1'])
    expect(map.complete).toBe(true)
    expect(
      buildCodeMap([
        { lineId: 1, codes: [] },
        { lineId: 2, codes: null },
      ]).complete,
    ).toBe(false)
    expect(buildCodeMap([]).complete).toBe(false)
  })

  it.each<[string, ReturnLine[], string | null]>([
    ['a line without count or codes is skipped', [{ returnNum: '' }, { returnNum: 0 }], null],
    [
      'codes but a count of 0',
      [{ returnNum: '0', traceCodeList: codes(code20(1)) }],
      '第1行已录入追溯码，请填写本次退货数量',
    ],
    [
      'a marked line returned without codes',
      [{ returnNum: '' }, { returnNum: '1', hasTraceCodes: true }],
      '第2行药品已录入追溯码，请录入本次退货追溯码',
    ],
    [
      'three codes for two units',
      [{ returnNum: '2', traceCodeList: codes(code20(1), code20(2), code20(3)) }],
      '第1行追溯码数量(3)与本次退货数量(2)不一致，请核对',
    ],
    ['an unmarked line goes back without codes', [{ returnNum: '1' }], null],
    [
      "another order's code",
      [{ returnNum: '1', traceCodeList: codes(code20(99)) }],
      `以下追溯码不属于本采购单：第1行 ${code20(99)}，请核对`,
    ],
  ])('%s', (_name, lines, message) => {
    expect(returnLinesProblem(lines, map)).toBe(message)
  })

  it('lists ten foreign codes and ends with 等 when there are more', () => {
    const eleven = Array.from({ length: 11 }, (_, i) => code20(100 + i))
    const message = returnLinesProblem([{ returnNum: '11', traceCodeList: codes(...eleven) }], map)
    const listed = eleven.slice(0, 10).map((c) => `第1行 ${c}`)
    expect(message).toBe(`以下追溯码不属于本采购单：${listed.join('、')} 等，请核对`)
    const ten = returnLinesProblem([{ returnNum: '10', traceCodeList: codes(...eleven.slice(0, 10)) }], map)
    expect(ten).toBe(`以下追溯码不属于本采购单：${listed.join('、')}，请核对`)
  })

  it('skips the ownership check while the map is incomplete', () => {
    const partial = buildCodeMap([{ lineId: 1, codes: null }])
    expect(returnLinesProblem([{ returnNum: '1', traceCodeList: codes(code20(99)) }], partial)).toBeNull()
  })
})
