import { describe, expect, it } from 'vitest'
import { emptyFilter, lineAmountText, orderListQuery, stationStatusTag, toStationRows } from './stationOrders'

describe('station order lists', () => {
  const ctx = { executeDate: '2026-12-17', pharmacyId: 3 }
  it.each([
    [
      'the audit step asks for orders with the review filter',
      { tab: 1, filter: { orderMode: '2', reviewStatus: 3, category: 1, route: '口服' } },
      { kind: 'audit', body: { admissionId: [11], orderMode: 2, status: 3, orderType: 1, approach: '口服' } },
    ],
    [
      'preparation asks for the day’s executions of the pharmacy, mode 0 left out',
      { tab: 2, filter: { ...emptyFilter(), reviewStatus: 2 } },
      {
        kind: 'dispense',
        body: { admissionId: [11], executeStatus: 101, executeDate: '2026-12-17', pharmacyId: 3 },
      },
    ],
    [
      'dispensing asks for the executions waiting for it',
      { tab: 3, filter: emptyFilter() },
      {
        kind: 'dispense',
        body: { admissionId: [11], executeStatus: 102, executeDate: '2026-12-17', pharmacyId: 3 },
      },
    ],
  ])('%s', (_, c, expected) => {
    expect(orderListQuery('11', { ...ctx, ...c })).toEqual(expected)
  })

  it('draws the step’s state, the amount and the preparation fields', () => {
    const [row, bare] = toStationRows({
      list: [
        {
          id: 1,
          status: 2,
          executeStatus: 102,
          price: '0.55',
          totalQuantity: '6粒',
          batchNo: 'B1',
          retailUnit: '粒',
        },
        { id: 2, price: '0', totalQuantity: '2支' },
      ],
    })
    expect([row.batchNo, row.retailUnit]).toEqual(['B1', '粒'])
    expect(stationStatusTag(row, 1).label).toBe('待审核')
    expect(stationStatusTag(row, 3).label).toBe('待发药')
    expect(stationStatusTag(bare, 1)).toMatchObject({ label: '-', bgColor: '#909399' })
    expect(stationStatusTag(bare, 2)).toMatchObject({ label: '待调配', bgColor: '#e6a23c' })
    expect([lineAmountText(row), lineAmountText(bare)]).toEqual(['¥3.30', '-'])
  })
})
