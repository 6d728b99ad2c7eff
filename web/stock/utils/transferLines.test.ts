import { describe, expect, it } from 'vitest'
import { formatAmount } from '@/shell/utils/money'
import type { TransferLine } from '@/stock/types'
import {
  addRow,
  carriesTraceCodes,
  missingCount,
  pieceCount,
  transferLineAmount,
  transferOrderTotal,
} from '@/stock/utils/transferLines'

const box: TransferLine = {
  unit: '盒',
  minUnit: '片',
  maxUnit: '箱',
  maxConversion: 10,
  minConversion: 3,
  purchasePrice: 5,
}

describe('transfer line amount and piece count', () => {
  it.each([
    // 50 + 10 + 3 × 1.67: the minimum unit's price is rounded before the multiplication.
    [{ maxNum: 1, num: 2, minNum: 3 }, '65.01', 13],
    [{ maxNum: '', num: 2, minNum: null }, '10.00', 2],
    [{ maxNum: 0, num: 0, minNum: 1 }, '1.67', 1],
    [{ num: 2, purchasePrice: '' }, '0.00', 2],
    [{ maxNum: 1, maxUnit: '' }, '50.00', 0],
  ])('%j costs %s and needs %i codes', (counts, amount, pieces) => {
    const line = { ...box, ...counts }
    expect(formatAmount(transferLineAmount(line))).toBe(amount)
    expect(pieceCount(line)).toBe(pieces)
  })

  it('sums the order after each line is rounded', () => {
    expect(transferOrderTotal([])).toBe('0')
    expect(
      transferOrderTotal([
        { ...box, minNum: 1 },
        { ...box, num: 1, purchasePrice: '0.335' },
      ]),
    ).toBe('2.01')
  })
})

describe('lines of the order', () => {
  it('adds a new batch at the top, counts a scanned one again and refuses one picked twice', () => {
    const lines: TransferLine[] = []
    expect(addRow(lines, { id: 7, projectId: 1, batchNo: 'A', ...box }, false)).toBe('added')
    expect(lines[0].inventoryId).toBe(7)
    expect(addRow(lines, { id: 8, projectId: 1, batchNo: 'B', ...box }, false)).toBe('added')
    expect(lines[0].inventoryId).toBe(8)
    expect(addRow(lines, { id: 7, projectId: 1, batchNo: 'A', ...box }, true)).toBe('counted')
    expect(lines[1].maxNum).toBe(1)
    expect(addRow(lines, { id: 7, projectId: 1, batchNo: 'A', ...box }, false)).toBe('exists')
    // Without a maxUnit the scan counts a pack; rows without ids match by drug and batch.
    const packs: TransferLine[] = [{ projectId: 2, batchNo: 'C', unit: '盒', num: 1 }]
    expect(addRow(packs, { projectId: 2, batchNo: 'C', unit: '盒' }, true)).toBe('counted')
    expect(packs[0].num).toBe(2)
    // The warehouse page compares drug and batch as text.
    expect(addRow([{ projectId: '2', batchNo: 'C' }], { projectId: 2, batchNo: 'C' }, false, true)).toBe(
      'exists',
    )
    expect(addRow([{ projectId: '2', batchNo: 'C' }], { projectId: 2, batchNo: 'C' }, false)).toBe('added')
  })

  it('tells the lines whose packages carry trace codes', () => {
    expect(carriesTraceCodes({ isChineseMedicine: 0 })).toBe(true)
    expect(carriesTraceCodes({ isChineseMedicine: '1' })).toBe(false)
    expect(carriesTraceCodes({ projectType: 'WESTERN_MEDICINE' })).toBe(true)
    expect(carriesTraceCodes({ projectType: 'CHINESE_MEDICINE_DECOCTION_PIECES' })).toBe(false)
  })

  it('names the first line without a count, 0 in every unit included', () => {
    expect(missingCount([{ num: 1 }, { maxNum: 0, num: '0', minNum: null }, {}])).toBe(
      '第2行，调拨数量不能为空',
    )
    expect(missingCount([{ minNum: 2 }])).toBeNull()
  })
})
