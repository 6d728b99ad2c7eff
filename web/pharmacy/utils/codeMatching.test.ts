import { describe, expect, it } from 'vitest'
import { clearPayload, lastTicked, matchPayload, rowsOf } from '@/pharmacy/utils/codeMatching'

describe('code matching', () => {
  const a = { goodsCode: 'A' }
  const b = { goodsCode: 'B' }
  const c = { goodsCode: 'C' }

  it.each([
    ['a second tick keeps the new row', [a], [a, b], b],
    ['ticking an earlier row keeps it', [c], [a, c], a],
    ['the header box keeps the last row', [b], [a, b, c], c],
  ])('%s', (_, before, after, kept) => {
    expect(lastTicked(before, after)).toBe(kept)
  })

  it('writes the row, preferring its own name, and clears without the class', () => {
    const record = { id: 7, type: '药品', classAb: '甲' }
    const row = { registeredProductName: '注册名', goodsCode: 'X01', productInsuranceType: '乙' }
    expect(matchPayload(record, row)).toEqual({
      id: 7,
      type: '药品',
      chsName: '注册名',
      chsCode: 'X01',
      classAb: '乙',
    })
    expect(matchPayload(record, { ...row, projectName: '名称' }).chsName).toBe('名称')
    expect(clearPayload(record)).toEqual({ id: 7, chsName: '', chsCode: '', baseCode: '' })
  })

  it('reads a list answer bare or wrapped', () => {
    expect(rowsOf([a])).toEqual([a])
    expect(rowsOf({ list: [b] })).toEqual([b])
    expect(rowsOf(null)).toEqual([])
  })
})
