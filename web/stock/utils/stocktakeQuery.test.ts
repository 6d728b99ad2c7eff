import { describe, expect, it } from 'vitest'
import { stocktakeQuery } from './stocktakeQuery'

describe('stocktakeQuery', () => {
  it('sends the ranges as whole days and not the ranges themselves', () => {
    const q = stocktakeQuery(
      {
        takeStockCode: 'PD1',
        createdBy: '',
        auditUser: '',
        status: 1,
        pharmacyWarehouseId: '',
        auditRange: ['2024-03-01', '2024-03-31'],
        createdRange: null,
      },
      2,
      1,
      20,
    )
    expect(q).toMatchObject({
      takeStockCode: 'PD1',
      status: 1,
      pharmacyWarehouseType: 2,
      auditStart: '2024-03-01 00:00:00',
      auditEnd: '2024-03-31 23:59:59',
      startTime: '',
      endTime: '',
      pageNum: 1,
      pageSize: 20,
    })
    expect(q).not.toHaveProperty('auditRange')
    expect(q).not.toHaveProperty('createdRange')
  })
})
