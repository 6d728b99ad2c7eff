import { getDatePart } from '@/shell/utils/format'

// The two takings pages, 收费查询 ('query') and 收费员结算 ('settle'), share one layout and one
// summary table; what differs between them is kept here: the settlement-type field and its
// values, the time range they send, how the settlement time reads and the heights.

export type CashierPage = 'query' | 'settle'

export interface SettledFilters {
  /** the chosen settlement type, '' for all */
  type: string
  userName: string
  /** the chosen dates "YYYY-MM-DD"; a cleared picker leaves null (or undefined) */
  range: [string, string] | null | undefined
}

export interface CashierPageRules {
  /** the field that carries the settlement type, in the filter and in the rows */
  typeField: 'accountType' | 'source'
  typeOptions: { value: string; label: string }[]
  /** the time filter sent for a chosen range */
  timeRange: (first: string, last: string) => { startTime: string; endTime: string }
  /** the 结算时间 cell */
  timeCell: (value: unknown) => string
  heights: { tabs?: string; unsettled: string; settled: string }
}

export const RETAIL_LABEL = '药品零售'
export const PRICED_LABEL = '划价收费'

/** The settlement type's label: 1 (text or number) is 药品零售, anything else 划价收费. */
export function settlementTypeLabel(value: unknown): string {
  return String(value ?? '').trim() === '1' ? RETAIL_LABEL : PRICED_LABEL
}

function asItComes(value: unknown): string {
  if (value === null || value === undefined) return ''
  return typeof value === 'string' ? value : String(value)
}

// The cashier settlement shows the day of the settlement: a [year, month, day] array joined by
// "-", else the date part of the server's "YYYY-MM-DD HH:mm:ss" text, and "--" when there is none.
function settledDay(value: unknown): string {
  if (Array.isArray(value)) return value.length === 3 ? value.join('-') : '--'
  if (typeof value !== 'string' || value.trim() === '') return '--'
  return getDatePart(value.trim())
}

export const cashierPages: Record<CashierPage, CashierPageRules> = {
  query: {
    typeField: 'accountType',
    typeOptions: [
      { value: '1', label: RETAIL_LABEL },
      { value: '2', label: PRICED_LABEL },
    ],
    timeRange: (first, last) => ({ startTime: `${first} 00:00:00`, endTime: `${last} 23:59:59` }),
    timeCell: asItComes,
    heights: { unsettled: 'calc(100vh - 220px)', settled: 'calc(100vh - 305px)' },
  },
  settle: {
    typeField: 'source',
    typeOptions: [
      { value: '1', label: RETAIL_LABEL },
      { value: '0', label: PRICED_LABEL },
    ],
    timeRange: (first, last) => ({ startTime: first, endTime: last }),
    timeCell: settledDay,
    heights: {
      tabs: 'calc(100vh - 145px)',
      unsettled: 'calc(100vh - 245px)',
      settled: 'calc(100vh - 245px)',
    },
  },
}

/**
 * The settled-list query of a page: status 2, the type under the page's own field, the cashier's
 * name, the time range, and the page counted from 1 as the server pages. An empty filter is left
 * out, so a cleared date range sends no time filter at all.
 */
export function settledQuery(
  page: CashierPage,
  filters: SettledFilters,
  paging: { currentPage: number; pageSize: number },
): Record<string, string | number> {
  const rules = cashierPages[page]
  const query: Record<string, string | number> = { status: 2 }
  if (filters.type !== '' && filters.type !== null && filters.type !== undefined)
    query[rules.typeField] = filters.type
  const userName = filters.userName.trim()
  if (userName) query.userName = userName
  const [first, last] = filters.range ?? []
  if (first && last) Object.assign(query, rules.timeRange(first, last))
  query.pageNum = paging.currentPage
  query.pageSize = paging.pageSize
  return query
}
