import { describe, expect, it } from 'vitest'
import type { OpeningLine } from '@/stock/types'
import {
  addScanned,
  applyResolvedCode,
  codeOnLines,
  countsFromCodes,
  missingLineField,
  rememberedBarcode,
  resolvedMessage,
  routeCode,
} from './opening'

const code = (n: number) => `8360910700000100000${n}`
const codes = (...nums: (number | string | null)[]) => nums.map((num, i) => ({ traceCode: code(i + 1), num }))

describe('counts from codes', () => {
  it.each([
    ['three full packs of 10', 10, codes(10, 10, 10), 3, 0],
    ['one package down to 4', 10, codes(10, 10, 4), 2, 4],
    ['an unset stock counts as a full pack', 10, codes(null, ''), 2, 0],
    ['stock held within 0 .. the pack', 10, codes(25, -3), 1, 0],
    ['a pack of 1 counts one a code', 1, codes(5, 1, 1), 3, 0],
    ['no conversion counts one a code', undefined, codes(7, 7), 2, 0],
  ])('%s', (_name, minConversion, traceCodeList, stockInNum, stockInMinNum) => {
    const line: OpeningLine = { minConversion, traceCodeList }
    expect(countsFromCodes(line)).toEqual({ stockInNum, stockInMinNum })
  })

  it('keeps the counts of a line without codes', () => {
    expect(countsFromCodes({ stockInNum: 5, stockInMinNum: 2, minConversion: 10 })).toEqual({
      stockInNum: 5,
      stockInMinNum: 2,
    })
  })
})

describe('code routing', () => {
  it.each([
    ['83609107000001000001', 'trace'],
    [' 83609107000001000001 ', 'trace'],
    ['8360910700000100000', 'barcode'],
    ['6920003104076', 'barcode'],
    ['1234', 'barcode'],
    ['6920abc', 'keyword'],
    ['阿莫西林', 'keyword'],
  ])('%s goes to %s', (text, route) => expect(routeCode(text)).toBe(route))

  it.each([
    ['6920003', false],
    ['69200031', true],
    ['6920003104076', true],
    ['6920003104076123456', true],
    ['69200031040761234567', false],
  ])('a missed %s is remembered: %s', (text, kept) => expect(rememberedBarcode(text)).toBe(kept))
})

describe('resolved codes on the lines', () => {
  const goods = {
    id: 7,
    projectCode: 'YP9107',
    projectName: '期初验证口服液',
    unit: '盒',
    minUnit: '支',
    minConversion: 10,
  }
  const resolved = {
    goods,
    goodsCreated: false,
    produceBatchNo: 'QY2601',
    produceDate: '2026-01-05',
    validEndDate: '2028-01-04',
  }

  it('opens a line at the top, then adds to it, taking the platform batch once', () => {
    let lines: OpeningLine[] = [{ projectCode: 'YP0001', projectName: '其他' }]
    lines = applyResolvedCode(lines, code(1), resolved)
    expect(lines).toHaveLength(2)
    expect(lines[0]).toMatchObject({
      projectId: 7,
      batchNo: 'QY2601',
      endTime: '2028-01-04',
      stockInNum: 1,
      stockInMinNum: 0,
    })
    expect(lines[0].traceCodeList?.[0]).toMatchObject({
      traceCode: code(1),
      num: 10,
      produceBatchNo: 'QY2601',
    })
    lines = applyResolvedCode(lines, code(2), { ...resolved, produceBatchNo: 'OTHER' })
    lines = applyResolvedCode(lines, code(3), resolved)
    expect(lines).toHaveLength(2)
    expect(lines[0].batchNo).toBe('QY2601')
    expect(lines[0].traceCodeList?.map((c) => c.traceCode)).toEqual([code(3), code(2), code(1)])
    expect(lines[0]).toMatchObject({ stockInNum: 3, stockInMinNum: 0 })
    expect(codeOnLines(lines, code(2))).toBe(true)
    expect(codeOnLines(lines, code(4))).toBe(false)
  })

  it('says whether the server made the record', () => {
    expect(resolvedMessage(resolved)).toEqual({ text: '期初验证口服液 已添加，追溯码已录入', warning: false })
    expect(resolvedMessage({ goods: { projectName: '新药' }, goodsCreated: true }).text).toBe(
      '本地无「新药」档案，已按追溯码自动建档并录入；上游未提供包装单位，请到药材档案补维护',
    )
  })

  it('adds a scanned drug once, and stops at the same drug on another batch', () => {
    const added = addScanned([], goods)
    expect(added.kind).toBe('added')
    const lines = added.kind === 'added' ? added.lines : []
    expect(addScanned(lines, goods)).toEqual({
      kind: 'present',
      message: '药品「期初验证口服液」已在明细中，请继续添加追溯码',
    })
    const other = [{ ...lines[0], batchNo: 'B2' }]
    expect(addScanned(other, goods).kind).toBe('differs')
  })
})

describe('the save check', () => {
  const full: OpeningLine = {
    unit: '盒',
    stockInMinNum: 5,
    purchasePrice: 1,
    retailPrice: 2,
    batchNo: 'B1',
    startTime: '2026-01-01',
    endTime: '2028-01-01',
  }
  it.each([
    ['a line with only minimum units passes', {}, false, null],
    ['no unit', { unit: '' }, false, '第1行，单位不能为空'],
    ['zero counts', { stockInMinNum: 0 }, false, '第1行，入库数量不能为空'],
    ['no price', { purchasePrice: '' }, false, '第1行，进价不能为空'],
    ['no batch', { batchNo: '' }, false, '第1行，生产批号不能为空'],
    ['no batch in a Chinese-medicine store', { batchNo: '' }, true, null],
  ])('%s', (_name, change, chineseStore, message) => {
    expect(missingLineField([{ ...full, ...change }], { warehouse: false, chineseStore })).toBe(message)
  })
})
