// 销售汇总: one row per item sold over the range with its sales, quantity and amount, and the totals
// of the whole query. A failed answer shows the server's message over an empty table.
import { reactive, ref } from 'vue'
import { getDispenseSummaryPage } from '@/pharmacy/api/dispense'
import { defaultFilters, type DetailFilters } from '@/pharmacy/dispensing/details'
import { usePagination } from '@/shell/composables/usePagination'
import { sum, toNumber } from '@/shell/utils/money'
import { succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { ApiEnvelope } from '@/shell/types'

type SummaryRow = Record<string, unknown>
interface SummaryAnswer {
  list?: SummaryRow[]
  total?: number
  summary?: { salesCount?: unknown; totalAmount?: unknown }
}

export function summaryQuery(f: DetailFilters, pageNum: number, pageSize: number) {
  const q: Record<string, unknown> = {
    pageNum,
    pageSize,
    visitType: f.visitType,
    projectCategory: f.projectCategory,
    feeCategory: f.feeCategory,
    keyword: f.keyword.trim(),
    startDate: f.dateRange?.[0] ?? '',
    endDate: f.dateRange?.[1] ?? '',
  }
  if (f.storeId) q.storeId = f.storeId
  return q
}

export function useDispensingSummary() {
  const filters = reactive<DetailFilters>(defaultFilters())
  const rows = ref<SummaryRow[]>([])
  const loading = ref(false)
  const totals = reactive({ salesCount: 0, totalAmount: 0 })

  function show(list: SummaryRow[], count: number, summary?: SummaryAnswer['summary']) {
    rows.value = list
    pagination.total = count
    totals.salesCount = summary
      ? Number(summary.salesCount) || 0
      : list.reduce((n, r) => n + (Number(r.salesCount) || 0), 0)
    totals.totalAmount = toNumber(
      summary ? String(summary.totalAmount ?? 0) : sum(list.map((r) => String(r.totalAmount ?? 0))),
    )
  }

  async function load() {
    loading.value = true
    try {
      const res = (await getDispenseSummaryPage(
        summaryQuery(filters, pagination.currentPage, pagination.pageSize),
      )) as ApiEnvelope<SummaryAnswer>
      if (succeeded(res) && res.result) {
        show(res.result.list ?? [], Number(res.result.total) || 0, res.result.summary)
      } else {
        show([], 0)
        toast.error(res?.message || '销售汇总加载失败')
      }
    } catch (err) {
      logRequestError('[useDispensingSummary] 销售汇总加载失败', err)
      show([], 0)
      toast.error('销售汇总加载失败')
    } finally {
      loading.value = false
    }
  }

  const { pagination, handleSizeChange, handleCurrentChange, handleSearch } = usePagination(load)

  function reset() {
    Object.assign(filters, defaultFilters())
    return handleSearch()
  }
  function onCategoryChange() {
    filters.feeCategory = ''
    return handleSearch()
  }

  return {
    filters,
    rows,
    loading,
    totals,
    pagination,
    search: handleSearch,
    reset,
    onCategoryChange,
    handleSizeChange,
    handleCurrentChange,
  }
}
