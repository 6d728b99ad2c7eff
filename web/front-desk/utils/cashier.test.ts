import { describe, expect, it } from 'vitest'
import { cashierPages, settledQuery, settlementTypeLabel, type SettledFilters } from './cashier'

const filters = (over: Partial<SettledFilters> = {}): SettledFilters => ({
  type: '',
  userName: '',
  range: null,
  ...over,
})
const first = { currentPage: 1, pageSize: 20 }

describe('settledQuery', () => {
  it.each([
    [
      'query',
      { type: '2', range: ['2026-03-01', '2026-03-05'] as [string, string] },
      { accountType: '2', startTime: '2026-03-01 00:00:00', endTime: '2026-03-05 23:59:59' },
    ],
    [
      'settle',
      { type: '0', range: ['2026-03-01', '2026-03-05'] as [string, string] },
      { source: '0', startTime: '2026-03-01', endTime: '2026-03-05' },
    ],
    ['query', { type: '1' }, { accountType: '1' }],
    ['settle', { type: '1' }, { source: '1' }],
  ] as const)('%s page with %o sends its own type field and time range', (page, over, sent) => {
    expect(settledQuery(page, filters(over), first)).toEqual({ status: 2, ...sent, pageNum: 1, pageSize: 20 })
  })

  it.each([null, undefined, [] as unknown as [string, string]])(
    'a cleared date range (%o) sends no time filter on either page',
    (range) => {
      for (const page of ['query', 'settle'] as const) {
        const query = settledQuery(page, filters({ range, userName: ' 刘欣然 ' }), first)
        expect(query).toEqual({ status: 2, userName: '刘欣然', pageNum: 1, pageSize: 20 })
      }
    },
  )

  it('pages from 1 on both pages: the current page is sent as it is', () => {
    for (const page of ['query', 'settle'] as const)
      expect(settledQuery(page, filters(), { currentPage: 3, pageSize: 50 })).toMatchObject({
        pageNum: 3,
        pageSize: 50,
      })
  })
})

describe('the summary cells', () => {
  it.each([
    [1, '药品零售'],
    ['1', '药品零售'],
    [2, '划价收费'],
    [0, '划价收费'],
    ['0', '划价收费'],
    [null, '划价收费'],
  ])('settlement type %o reads %s', (value, label) => {
    expect(settlementTypeLabel(value)).toBe(label)
  })

  it.each([
    ['2026-03-05 10:20:30', '2026-03-05 10:20:30', '2026-03-05'],
    [[2026, 3, 5], '2026,3,5', '2026-3-5'],
    [[2026, 3], '2026,3', '--'],
    ['2026-03-05', '2026-03-05', '2026-03-05'],
    [null, '', '--'],
    ['', '', '--'],
  ])('settlement time %o: the charge query shows %o, the cashier settlement %o', (value, query, settle) => {
    expect(cashierPages.query.timeCell(value)).toBe(query)
    expect(cashierPages.settle.timeCell(value)).toBe(settle)
  })
})
