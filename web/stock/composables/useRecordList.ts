// The list logic of the four stock record pages (stock-in and stock-out, for pharmacies and for
// warehouses): filters with a preset from the page address, the list query, paging, and the store and
// type options of the filters. The pages only lay out the filters and columns.
import { reactive, ref } from 'vue'
import { succeeded } from '@/shell/utils/feedback'
import { rangeEnds } from '@/shell/utils/dateRange'
import { dictItems as getDictItems } from '@/shell/api/dictCache'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { getWarehousePage } from '@/pharmacy/api/drugStorage'
import type { ApiEnvelope, PageResult } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'
import { StockHolderType } from '@/stock/constants/codes'
import { usePagedList } from '@/shell/composables/usePagedList'

/** Whose documents a page lists: a pharmacy's (pharmacyWarehouseType 1) or a warehouse's (2). */
export type StoreKind = 'pharmacy' | 'warehouse'

export type Filters = Record<string, unknown>

export interface Option {
  label: string
  value: string | number
}

const isFilled = (v: unknown) =>
  v !== undefined &&
  v !== null &&
  !(typeof v === 'string' && v.trim() === '') &&
  !(Array.isArray(v) && !v.length)

/**
 * The list query: the filled filters (a date range as startTime and endTime), the store kind and
 * the page. `range` is the key of the 创建时间 filter.
 */
export function recordQuery(
  filters: Filters,
  store: StoreKind,
  page: { currentPage: number; pageSize: number },
  range = 'createdRange',
): Record<string, unknown> {
  const query: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(filters)) {
    if (key === range || !isFilled(value)) continue
    query[key] = typeof value === 'string' ? value.trim() : value
  }
  Object.assign(query, rangeEnds(filters[range] as unknown[] | null | undefined))
  query.pharmacyWarehouseType = store === 'pharmacy' ? StockHolderType.Pharmacy : StockHolderType.Warehouse
  query.pageNum = page.currentPage
  query.pageSize = page.pageSize
  return query
}

/** The page address's orderNo, when it carries one as text. */
export const orderNoOf = (query: Record<string, unknown>): string => {
  const v = query.orderNo
  const text: unknown = Array.isArray(v) ? (v as unknown[])[0] : v
  return typeof text === 'string' ? text.trim() : ''
}

export interface RecordListOptions<T, F extends Filters> {
  store: StoreKind
  /** The empty filters; reset returns to them. */
  empty: () => F
  fetch: (query: Record<string, unknown>) => Promise<ApiEnvelope<PageResult<T>>>
  /** RKFS (stock-in) or CKFS (stock-out). */
  dictCode: 'RKFS' | 'CKFS'
  /** The dictionary item field a type option sends: dictId for stock-in types, value for stock-out. */
  typeValue: 'dictId' | 'value'
}

export function useRecordList<T, F extends Filters>(options: RecordListOptions<T, F>) {
  // Preset filters (receiptNo) may come beside the visible ones; reset drops them again.
  const filters = reactive<Filters>(options.empty()) as F & Filters
  const stores = ref<Option[]>([])
  const types = ref<Option[]>([])
  const { rows, loading, load, pagination, handleSizeChange, handleCurrentChange, handleSearch } =
    usePagedList<T>(options.fetch, (page) => recordQuery(filters, options.store, page), '[StockRecordList]')

  async function reset() {
    Object.keys(filters).forEach((k) => delete filters[k])
    Object.assign(filters, options.empty())
    pagination.currentPage = 1
    await load()
  }

  async function loadStores() {
    const query = { pageNum: 1, pageSize: 1000 }
    try {
      if (options.store === 'pharmacy') {
        const res = await getPharmacyPage(query)
        if (succeeded(res))
          stores.value = (res.result?.list ?? []).map((s) => ({
            label: s.pharmacyName ?? '',
            value: s.id ?? '',
          }))
      } else {
        const res = await getWarehousePage(query)
        if (succeeded(res))
          stores.value = (res.result?.list ?? []).map((s) => ({
            label: s.warehouseName ?? '',
            value: s.id ?? '',
          }))
      }
    } catch (error) {
      logRequestError('[StockRecordList] stores', error)
    }
  }

  async function loadTypes() {
    try {
      const res = await getDictItems(options.dictCode)
      if (!succeeded(res) || !Array.isArray(res.result)) return
      types.value = res.result.map((item) => ({
        label: item.text,
        value: (options.typeValue === 'dictId' ? item.dictId : item.value) ?? '',
      }))
    } catch (error) {
      logRequestError('[StockRecordList] types', error)
    }
  }

  /** The page's start: preset filters first, then the list, the stores and the types together. */
  async function start(preset: Filters = {}) {
    Object.assign(filters, preset)
    await Promise.all([load(), loadStores(), loadTypes()])
  }

  return {
    filters,
    rows,
    loading,
    stores,
    types,
    pagination,
    search: handleSearch,
    reset,
    handleSizeChange,
    handleCurrentChange,
    start,
  }
}
