import { describe, expect, it } from 'vitest'
import { confirmTitle, transferActions } from '@/stock/utils/transferActions'

// The receiving institution 2 asked institution 1 (mode 1).
const order = { applyMerchantStoreId: 2, transferOutStoreId: 1, transferInStoreId: 2 }

describe('transfer row actions', () => {
  it.each([
    [0, 2, ['detail', 'edit', 'delete']],
    [0, 1, ['detail']],
    [1, 1, ['detail', 'stockOut']],
    [1, 2, ['detail', 'revoke']],
    [2, 2, ['detail', 'stockIn', 'revoke']],
    [2, 1, ['detail']],
    [3, 2, ['detail']],
    [4, 2, ['detail', 'edit', 'delete']],
    [5, '2', ['detail', 'edit', 'delete']],
    [1, 3, ['detail']],
  ])('state %i seen by institution %s', (status, current, actions) => {
    expect(transferActions({ ...order, status }, current)).toEqual(actions)
  })

  it('titles the confirmation by mode and receiving kind', () => {
    expect(confirmTitle({ transferMode: 1, pharmacyWarehouseType: 1, transferCode: 'DB1' })).toBe(
      '调入药房：DB1',
    )
    expect(confirmTitle({ transferMode: 2, pharmacyWarehouseType: 2, transferCode: 'DB2' })).toBe(
      '调出仓库：DB2',
    )
  })
})
