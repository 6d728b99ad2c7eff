// The order list of the stay the panel shows: its filter, the request it sends and the answer it
// keeps. Loads are numbered, and an answer is applied only while it is the latest load and the
// stay and filter it was asked for are still the ones shown: a doctor who switches patients or
// types on in the name box never gets the previous stay's (or search's) rows under the new header,
// where delete, void or stop would act on them.
import { reactive, ref, shallowRef } from 'vue'
import { debounce } from 'lodash-es'
import { ElMessage } from 'element-plus'
import { pageDoctorOrderList, pageNursingOrderList } from '@/orders/api/clinical'
import { normalizeOrderList, toRecordList } from '@/orders/utils/orderRows'
import { orderStatusOptions, OrderStatus } from '@/orders/utils/orderCodes'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { OrderRow } from '@/orders/types'

/** The panel's filter; every value is a text, empty for none. */
export interface OrderFilter {
  orderMode: string
  orderSubType: string
  orderType: string
  financeType: string
  status: string
  orderName: string
}

export const LONG_TERM_MODE = '1'

/** The filter a stay starts with, and 重置 returns to. */
export const startingFilter = (firstSubType = '', financeType = ''): OrderFilter => ({
  orderMode: LONG_TERM_MODE,
  orderSubType: firstSubType,
  orderType: '',
  financeType,
  status: '',
  orderName: '',
})

/** An admission id the panel may act on: a positive number (or its text). */
export function positiveId(value: unknown): number | null {
  if (typeof value !== 'number' && typeof value !== 'string') return null
  if (typeof value === 'string' && value.trim() === '') return null
  const n = Number(value)
  return Number.isFinite(n) && n > 0 ? n : null
}

const set = (v: string | undefined | null): v is string => typeof v === 'string' && v.trim() !== ''

export interface QueryDefaults {
  /** the first YZFL value, when the filter names no class */
  firstSubType?: string
  /** the value of the finance class the page forces, when the filter names none */
  forcedFinanceType?: string
}

/** The list request of a stay under a filter. */
export function orderListQuery(
  admissionId: number,
  filter: OrderFilter,
  defaults: QueryDefaults = {},
): Record<string, unknown> {
  const query: Record<string, unknown> = {
    admissionId,
    pageNum: 1,
    pageSize: 1000,
    orderMode: Number(filter.orderMode),
  }
  const subType = set(filter.orderSubType) ? filter.orderSubType : defaults.firstSubType
  if (set(subType)) query.orderSubType = Number(subType)
  if (set(filter.orderType)) query.orderType = filter.orderType
  const finance = set(filter.financeType) ? filter.financeType : defaults.forcedFinanceType
  if (set(finance)) query.financeType = finance
  if (set(filter.status)) query.status = Number(filter.status)
  if (set(filter.orderName)) query.orderName = filter.orderName
  return query
}

/**
 * The status choice: doctors never see 已完成, which only the nursing side sets; nurses and the
 * panels of no role (the lab and checkup pages) see all eight.
 */
export function statusOptionsFor(isDoctor: boolean) {
  return orderStatusOptions.filter((o) => !isDoctor || o.value !== OrderStatus.FINISHED)
}

export interface OrderListHost {
  isNurse: () => boolean
  /** the admission shown */
  admissionId: () => unknown
  defaults: () => QueryDefaults
}

export function useOrderList(host: OrderListHost, initial: OrderFilter = startingFilter()) {
  const filter = reactive<OrderFilter>({ ...initial })
  const rows = shallowRef<OrderRow[]>([])
  const loading = ref(false)
  let counter = 0

  const currentQuery = () => {
    const id = positiveId(host.admissionId())
    return id === null ? null : orderListQuery(id, filter, host.defaults())
  }

  /** Loads the list; `fallback` is the message of a refused answer. */
  async function load(fallback = '获取医嘱列表失败'): Promise<void> {
    const query = currentQuery()
    if (!query) {
      counter++
      loading.value = false
      rows.value = []
      ElMessage.warning('患者ID无效，请先选择患者')
      return
    }
    const ticket = ++counter
    const asked = JSON.stringify(query)
    const stillShown = () => ticket === counter && JSON.stringify(currentQuery()) === asked
    loading.value = true
    try {
      const res = await (host.isNurse() ? pageNursingOrderList : pageDoctorOrderList)(query)
      if (!stillShown()) return
      if (succeeded(res)) rows.value = normalizeOrderList(toRecordList(res.result))
      else ElMessage.error(res?.message || fallback)
    } catch (err) {
      if (!stillShown()) return
      logRequestError(fallback, err)
      ElMessage.error(`${fallback}，请重试`)
    } finally {
      if (ticket === counter) loading.value = false
    }
  }

  /** Empties the list and drops any answer still on its way (no patient, or a discharged one). */
  function clear() {
    counter++
    loading.value = false
    rows.value = []
  }

  function resetFilter(next: OrderFilter) {
    Object.assign(filter, next)
  }

  return { filter, rows, loading, load, clear, resetFilter }
}

export interface FilterControlHost {
  list: Pick<ReturnType<typeof useOrderList>, 'filter' | 'load' | 'resetFilter'>
  firstSubType: () => string
  forcedFinanceType: () => string
  /** the name box reloads only while the panel is mounted */
  mounted: () => boolean
}

/**
 * The toolbar's changes: a mode change clears type, finance class and status, a type change the
 * finance class (back to the forced one), and each reloads; the name box reloads after 300 ms of
 * quiet, Enter and 查询 at once.
 */
export function useOrderFilterControls(host: FilterControlHost) {
  const { filter } = host.list
  const reload = () => host.list.load()
  function change(field: keyof OrderFilter, value: string) {
    filter[field] = value
    if (field === 'orderMode')
      Object.assign(filter, { orderType: '', financeType: host.forcedFinanceType(), status: '' })
    if (field === 'orderType') filter.financeType = host.forcedFinanceType()
    void reload()
  }
  const nameSearch = debounce(() => {
    if (host.mounted()) void reload()
  }, 300)
  function nameInput(value: string) {
    filter.orderName = value
    nameSearch()
  }
  function search() {
    nameSearch.cancel()
    return host.list.load('查询失败')
  }
  /** 重置: long-term, the first class, the forced finance class, nothing else. */
  function reset() {
    nameSearch.cancel()
    host.list.resetFilter(startingFilter(host.firstSubType(), host.forcedFinanceType()))
    return reload()
  }
  return { change, nameInput, search, reset, stop: () => nameSearch.cancel() }
}
