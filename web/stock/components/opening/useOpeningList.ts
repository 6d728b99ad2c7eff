// The opening-stock list of pharmacies or warehouses: the filters, the paged rows, and the stores and
// suppliers that the filters and the editor choose from.
import { reactive, ref } from 'vue'
import { succeeded } from '@/shell/utils/feedback'
import { rangeEnds } from '@/shell/utils/dateRange'
import { getProviderPage } from '@/shell/api/lookup'
import { toList } from '@/shell/utils/format'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { getWarehousePage } from '@/pharmacy/api/drugStorage'
import { getOpeningPage } from '@/stock/api/opening'
import { usePagedList } from '@/shell/composables/usePagedList'
import { recordQuery, type StoreKind } from '@/stock/composables/useRecordList'
import type { OpeningDocument } from '@/stock/types'
import { logRequestError } from '@/shell/utils/logError'

export interface OpeningFilters {
  [field: string]: unknown
  stockInitialCode: string
  createdByName: string
  pharmacyWarehouseId: string | number
  status: string | number
  linkCode: string
  supplierId: string | number
  auditUser: string
  auditRange: [string, string] | null
  createdRange: [string, string] | null
}

const emptyFilters = (): OpeningFilters => ({
  stockInitialCode: '',
  createdByName: '',
  pharmacyWarehouseId: '',
  status: '',
  linkCode: '',
  supplierId: '',
  auditUser: '',
  auditRange: null,
  createdRange: null,
})

/** A store the editor offers: its id, its name and its kind ("1" western, "2" Chinese medicine). */
export interface StoreOption {
  id: string | number
  name: string
  category: string
}

export type Supplier = Record<string, unknown> & { id?: string | number; providerName?: string }

/** The list query: the filled filters, the two date ranges as auditStart/auditEnd and createStart/createEnd. */
export function openingQuery(
  filters: OpeningFilters,
  store: StoreKind,
  page: { currentPage: number; pageSize: number },
): Record<string, unknown> {
  const { auditRange, createdRange, ...rest } = filters
  const query = recordQuery(rest, store, page, 'none')
  return {
    ...query,
    ...rangeEnds(auditRange, 'auditStart', 'auditEnd'),
    ...rangeEnds(createdRange, 'createStart', 'createEnd'),
  }
}

export function useOpeningList(store: StoreKind) {
  const filters = reactive<OpeningFilters>(emptyFilters())
  const stores = ref<StoreOption[]>([])
  const suppliers = ref<Supplier[]>([])
  const { rows, loading, load, pagination, handleSizeChange, handleCurrentChange, handleSearch } =
    usePagedList<OpeningDocument>(
      getOpeningPage,
      (page) => openingQuery(filters, store, page),
      '[OpeningList]',
    )

  async function reset() {
    Object.assign(filters, emptyFilters())
    pagination.currentPage = 1
    await load()
  }

  async function loadOptions() {
    const query = { pageNum: 1, pageSize: 1000 }
    try {
      if (store === 'pharmacy') {
        const res = await getPharmacyPage(query)
        if (succeeded(res))
          stores.value = (res.result?.list ?? []).map((s) => ({
            id: s.id ?? '',
            name: s.pharmacyName ?? '',
            category: String(s.category ?? ''),
          }))
      } else {
        const res = await getWarehousePage(query)
        if (succeeded(res))
          stores.value = (res.result?.list ?? []).map((s) => ({
            id: s.id ?? '',
            name: s.warehouseName ?? '',
            category: String(s.warehouseType ?? ''),
          }))
      }
      const providers = await getProviderPage()
      if (succeeded(providers)) suppliers.value = toList<Supplier>(providers.result?.list)
    } catch (error) {
      logRequestError('[OpeningList] options', error)
    }
  }

  return {
    filters,
    rows,
    loading,
    stores,
    suppliers,
    pagination,
    load,
    reset,
    loadOptions,
    search: handleSearch,
    handleSizeChange,
    handleCurrentChange,
  }
}
