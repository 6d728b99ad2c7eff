import { afterEach, describe, expect, it, vi } from 'vitest'
import { purchaseInboundDraftKey } from '@/shell/session'
import type { PurchaseOrderLine } from '@/stock/types'
import {
  applyAcceptanceDraft,
  bookingLines,
  decimalInput,
  deleteAcceptanceDraft,
  firstMissingField,
  keepTypedValues,
  saveAcceptanceDraft,
} from './acceptance'

const complete: PurchaseOrderLine = {
  id: 1,
  projectId: 101,
  stockInNum: '3',
  purchasePrice: '12.5',
  retailPrice: '15',
  split: 1,
  splitPrice: '1.6',
  batchNo: 'B1',
  startTime: '2026-01-01',
  endTime: '2028-01-01',
  purchaseUnit: '片',
  unit: '盒',
  minUnit: '片',
  minConversion: 10,
}

afterEach(() => sessionStorage.clear())

describe('acceptance checks', () => {
  it.each([
    [{ stockInNum: '' }, '第2行，入库数量不能为空'],
    [{ purchasePrice: null, retailPrice: '' }, '第2行，采购单价不能为空'],
    [{ splitPrice: '' }, '第2行，拆零售价不能为空'],
    [{ split: 0, splitPrice: '' }, null],
    [{ endTime: '' }, '第2行，有效日期不能为空'],
  ])('a second line with %o reports %s', (change, expected) => {
    expect(firstMissingField([complete, { ...complete, ...change }], () => true)).toBe(expected)
  })

  it('a Chinese-medicine line needs no batch or dates', () => {
    expect(firstMissingField([{ ...complete, batchNo: '', startTime: '' }], () => false)).toBeNull()
  })

  it('booking recomputes the amount from the accepted count and refuses a line without its drug', () => {
    const booked = bookingLines([{ ...complete, totalPrice: 999 }])
    expect(booked).toEqual({ lines: [expect.objectContaining({ totalPrice: 3.75, stockInUnit: '片' })] })
    expect(bookingLines([complete, { ...complete, projectId: undefined }])).toEqual({
      refused: '第2行，项目不能为空',
    })
  })

  it('price inputs keep one decimal point and the allowed decimals', () => {
    expect([decimalInput('1a2.3.45'), decimalInput('0.123456', 4), decimalInput('.5')]).toEqual([
      '12.345',
      '0.1234',
      '.5',
    ])
  })
})

describe('acceptance draft', () => {
  it('what was typed comes back on reopening, empty values do not overwrite', () => {
    const typed = { ...complete, remark: '外箱破损', checkResult: 0 }
    expect(saveAcceptanceDraft(9, [typed, { id: 2, stockInNum: '' }])).toBe(true)
    const fresh = applyAcceptanceDraft(9, [
      { id: 1, projectId: 101, checkResult: 1 },
      { id: 2, stockInNum: '5' },
    ])
    expect(fresh[0]).toMatchObject({
      stockInNum: '3',
      batchNo: 'B1',
      startTime: '2026-01-01',
      endTime: '2028-01-01',
      remark: '外箱破损',
      checkResult: 0,
    })
    expect(fresh[1].stockInNum).toBe('5')
    deleteAcceptanceDraft(9)
    expect(sessionStorage.getItem(purchaseInboundDraftKey(9))).toBeNull()
  })

  it('an unreadable draft is deleted and the lines stay as loaded', () => {
    sessionStorage.setItem(purchaseInboundDraftKey(9), '{broken')
    expect(applyAcceptanceDraft(9, [{ id: 1 }])).toEqual([{ id: 1 }])
    expect(sessionStorage.getItem(purchaseInboundDraftKey(9))).toBeNull()
  })

  it('a storage that refuses the draft is reported', () => {
    const spy = vi.spyOn(sessionStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError')
    })
    expect(saveAcceptanceDraft(9, [complete])).toBe(false)
    spy.mockRestore()
  })

  it('a reload after a pull keeps typed values, and batch fields only when they hold one', () => {
    const fresh = [{ id: 1, batchNo: 'FROM-BILL', stockInNum: null, traceCodeList: [] }]
    const typed = [{ id: 1, batchNo: '', stockInNum: '4', remark: 'r' }]
    expect(keepTypedValues(fresh, typed)[0]).toMatchObject({
      batchNo: 'FROM-BILL',
      stockInNum: '4',
      remark: 'r',
    })
  })
})
