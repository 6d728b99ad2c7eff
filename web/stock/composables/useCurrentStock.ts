// The list logic of the two current-stock pages: the filters with the pharmacy a user starts on,
// the stores and class options of the filters, the list with its cost, and paging. The pharmacy
// page starts on the user's pharmacy with 启用 preset; its reset keeps that pharmacy alone. The
// warehouse page starts with no filter and its reset empties them all.
import { reactive, ref } from 'vue'
import { getProjectClassList } from '@/shell/api/catalogue'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { getWarehouseInventoryPage, getWarehousePage } from '@/pharmacy/api/drugStorage'
import type { Pharmacy, ProjectClassNode } from '@/pharmacy/types'
import type { InventoryBatch } from '@/shell/types'
import { getUserSetting } from '@/shell/api/lookup'
import { usePagination } from '@/shell/composables/usePagination'
import { answered, succeeded } from '@/shell/utils/feedback'
import { getPharmacyInventoryPage } from '@/stock/api/currentStock'
import type { StoreKind } from '@/stock/composables/useRecordList'
import {
  classLeaves,
  costText,
  defaultPharmacyId,
  warehouseClasses,
  type ClassOption,
} from '@/stock/utils/currentStock'
import { logRequestError } from '@/shell/utils/logError'

export interface StockFilters {
  condition: string
  pharmacyId?: string | number
  warehouseId?: string | number
  projectType: string | number
  status?: string
}

const filled = (v: unknown) => v !== undefined && v !== null && !(typeof v === 'string' && v.trim() === '')

/** The list query: the filled filters and the page. */
export function stockQuery(filters: StockFilters, page: { currentPage: number; pageSize: number }) {
  const query: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(filters)) {
    if (filled(value)) query[key] = typeof value === 'string' ? value.trim() : value
  }
  query.pageNum = page.currentPage
  query.pageSize = page.pageSize
  return query
}

export function useCurrentStock(store: StoreKind) {
  const pharmacy = store === 'pharmacy'
  const empty = (): StockFilters =>
    pharmacy
      ? { condition: '', pharmacyId: undefined, projectType: '', status: '' }
      : { condition: '', warehouseId: undefined, projectType: '' }
  const filters = reactive<StockFilters>(empty())
  const rows = ref<InventoryBatch[]>([])
  const cost = ref('0')
  const loading = ref(false)
  const stores = ref<ClassOption[]>([])
  const classes = ref<ClassOption[]>([])
  let startPharmacy: string | number | undefined
  let latest = 0

  async function load() {
    const mine = ++latest
    loading.value = true
    try {
      const query = stockQuery(filters, pagination)
      const res = await (pharmacy ? getPharmacyInventoryPage(query) : getWarehouseInventoryPage(query))
      // A refusal leaves the table as it was.
      if (mine !== latest || !answered(res)) return
      rows.value = Array.isArray(res.result?.list) ? res.result.list : []
      pagination.total = Number(res.result?.total) || 0
      cost.value = costText(res.result?.totalPrice)
    } catch (error) {
      logRequestError('current stock list', error)
    } finally {
      if (mine === latest) loading.value = false
    }
  }
  const { pagination, handleSizeChange, handleCurrentChange, handleSearch } = usePagination(load)

  async function loadPharmacies(): Promise<Pharmacy[]> {
    try {
      const res = await getPharmacyPage({ pageNum: 1, pageSize: 1000 })
      const list = succeeded(res) && Array.isArray(res.result?.list) ? res.result.list : []
      stores.value = list.map((p) => ({ label: p.pharmacyName ?? '', value: p.id ?? '' }))
      return list
    } catch (error) {
      logRequestError('current stock pharmacies', error)
      return []
    }
  }

  async function loadWarehouses() {
    try {
      const res = await getWarehousePage({ pageNum: 1, pageSize: 1000 })
      const list = succeeded(res) && Array.isArray(res.result?.list) ? res.result.list : []
      stores.value = list.map((w) => ({ label: w.warehouseName ?? '', value: w.id ?? '' }))
    } catch (error) {
      logRequestError('current stock warehouses', error)
    }
  }

  async function userPharmacy(): Promise<unknown> {
    try {
      const res = await getUserSetting()
      const setting = succeeded(res) ? (res.result as { defaultWesternPharmacyId?: unknown } | null) : null
      return setting?.defaultWesternPharmacyId
    } catch (error) {
      logRequestError('current stock user setting', error)
      return undefined
    }
  }

  async function loadClasses() {
    try {
      const res = await getProjectClassList()
      if (!succeeded(res) || !Array.isArray(res.result)) return
      const tree = res.result as ProjectClassNode[]
      classes.value = pharmacy ? classLeaves(tree) : warehouseClasses(tree)
    } catch (error) {
      logRequestError('current stock classes', error)
    }
  }

  async function start() {
    if (!pharmacy) {
      await Promise.all([load(), loadWarehouses(), loadClasses()])
      return
    }
    const list = await loadPharmacies()
    startPharmacy = defaultPharmacyId(list, await userPharmacy())
    filters.pharmacyId = startPharmacy
    filters.status = '1'
    await load()
    await loadClasses()
  }

  async function reset() {
    Object.assign(filters, empty())
    if (pharmacy) filters.pharmacyId = startPharmacy
    pagination.currentPage = 1
    await load()
  }

  return {
    filters,
    rows,
    cost,
    loading,
    stores,
    classes,
    pagination,
    start,
    load,
    search: handleSearch,
    reset,
    handleSizeChange,
    handleCurrentChange,
  }
}
