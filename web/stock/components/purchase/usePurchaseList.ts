// The purchase list of pharmacies or warehouses: filters (with the page address's orderNo as a hidden
// filter), the paged rows, and the stores, suppliers and buyers the editor and the dialogs choose from.
import { reactive, ref } from 'vue'
import { usePagedList } from '@/shell/composables/usePagedList'
import { succeeded } from '@/shell/utils/feedback'
import { getProviderPage } from '@/shell/api/lookup'
import { toList } from '@/shell/utils/format'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { getWarehousePage } from '@/pharmacy/api/drugStorage'
import { useStaffList } from '@/shell/composables/useStaffList'
import { getPurchaseOrderPage } from '@/stock/api/purchase'
import { recordQuery, type StoreKind } from '@/stock/composables/useRecordList'
import type { PurchaseOrder } from '@/stock/types'
import { logRequestError } from '@/shell/utils/logError'

export interface PurchaseFilters {
  [field: string]: unknown
  condition: string
  supplier: string | number
  createdByName: string
  status: string | number
  auditUser: string
  paymentStatus: string | number
  warehousingStatus: string | number
  createdRange: [string, string] | null
}

const emptyFilters = (): PurchaseFilters => ({
  condition: '',
  supplier: '',
  createdByName: '',
  status: '',
  auditUser: '',
  paymentStatus: '',
  warehousingStatus: '',
  createdRange: null,
})

export type Supplier = Record<string, unknown> & { id?: string | number; providerName?: string }

/** Every supplier of the merchant in one page; none when the answer is not 200. */
export async function fetchSuppliers(): Promise<Supplier[]> {
  try {
    const res = await getProviderPage({ pageNum: 1, pageSize: 10000 })
    return succeeded(res) ? toList<Supplier>(res.result?.list) : []
  } catch (error) {
    logRequestError('[suppliers]', error)
    return []
  }
}

export function usePurchaseList(store: StoreKind) {
  const filters = reactive<PurchaseFilters>(emptyFilters())
  const stores = ref<Record<string, unknown>[]>([])
  const suppliers = ref<Supplier[]>([])
  const staff = useStaffList({ jobName: '药剂', filterByDept: false })
  const { rows, loading, load, pagination, handleSizeChange, handleCurrentChange, handleSearch } =
    usePagedList<PurchaseOrder>(
      getPurchaseOrderPage,
      (page) => recordQuery(filters, store, page),
      '[PurchaseList]',
    )

  async function reset() {
    Object.keys(filters).forEach((k) => delete filters[k])
    Object.assign(filters, emptyFilters())
    pagination.currentPage = 1
    await load()
  }

  async function loadStores() {
    try {
      const res = store === 'pharmacy' ? await getPharmacyPage({}) : await getWarehousePage({})
      if (succeeded(res)) stores.value = toList<Record<string, unknown>>(res.result?.list)
    } catch (error) {
      logRequestError('[PurchaseList] stores', error)
    }
  }

  async function loadSuppliers() {
    suppliers.value = await fetchSuppliers()
  }

  /** The page's start: the hidden order number first, then everything at once. */
  async function start(orderNo: string) {
    if (orderNo) filters.purchaseOrderNo = orderNo
    await Promise.all([loadStores(), loadSuppliers(), staff.loadStaffOptions(), load()])
  }

  return {
    filters,
    rows,
    loading,
    stores,
    suppliers,
    buyers: staff.staffOptions,
    pagination,
    load,
    search: handleSearch,
    reset,
    handleSizeChange,
    handleCurrentChange,
    start,
  }
}
