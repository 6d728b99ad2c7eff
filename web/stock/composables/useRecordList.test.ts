import { describe, expect, it } from 'vitest'
import { orderNoOf, recordQuery } from './useRecordList'

describe('recordQuery', () => {
  const page = { currentPage: 3, pageSize: 50 }

  it('sends only the filled filters, the date range as startTime/endTime, the store kind and the page', () => {
    const q = recordQuery(
      {
        stockInCode: ' RK1 ',
        type: '',
        linkCode: null,
        pharmacyWarehouseId: 0,
        createdRange: ['2026-12-01', '2026-12-16'],
      },
      'warehouse',
      page,
    )
    expect(q).toEqual({
      stockInCode: 'RK1',
      pharmacyWarehouseId: 0,
      startTime: '2026-12-01',
      endTime: '2026-12-16',
      pharmacyWarehouseType: 2,
      pageNum: 3,
      pageSize: 50,
    })
  })

  it('keeps a hidden receiptNo beside the visible filters; no range sends no dates', () => {
    const q = recordQuery({ receiptNo: 'RK1', createdRange: null }, 'pharmacy', page)
    expect(q).toEqual({ receiptNo: 'RK1', pharmacyWarehouseType: 1, pageNum: 3, pageSize: 50 })
  })
})

describe('orderNoOf', () => {
  it.each([
    [{ orderNo: 'RK1' }, 'RK1'],
    [{ orderNo: ['RK2', 'RK3'] }, 'RK2'],
    [{ orderNo: null }, ''],
    [{}, ''],
  ])('%j → %s', (query, want) => {
    expect(orderNoOf(query)).toBe(want)
  })
})
