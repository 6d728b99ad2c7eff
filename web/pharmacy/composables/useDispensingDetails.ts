// The dispensing details page: the pharmacy's own detail rows followed by the retail orders brought
// in, under one set of filters; the upload of ticked rows and the audit of a return.
import { computed, reactive, ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import {
  auditDispenseReturn,
  getDispenseDetailPage,
  getRetailUploadPage,
  uploadRetailOrders,
} from '@/pharmacy/api/dispense'
import {
  defaultFilters,
  detailQuery,
  retailToDetailRow,
  type DetailFilters,
  type DetailRow,
} from '@/pharmacy/dispensing/details'
import { usePagination } from '@/shell/composables/usePagination'
import { succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { ApiEnvelope } from '@/shell/types'

interface PagePart {
  list?: unknown[]
  total?: unknown
}
type PageAnswer = ApiEnvelope<PagePart> | undefined

/** One part of the list: its rows and total, or the reason it is missing. */
async function partOf(
  call: Promise<unknown>,
): Promise<{ list: unknown[]; total: number } | { failed: string }> {
  try {
    const res = (await call) as PageAnswer
    if (!succeeded(res)) return { failed: res?.message || `code ${String(res?.code)}` }
    const list = Array.isArray(res.result?.list) ? res.result.list : []
    return { list, total: Number(res.result?.total) || 0 }
  } catch (err) {
    logRequestError('[useDispensingDetails] 列表加载失败', err)
    return { failed: '请求失败' }
  }
}

export const canAudit = (row: DetailRow) =>
  (Number(row.dispenseStatus) === 0 || Number(row.dispenseStatus) === 2) && Number(row.auditStatus) !== 1

export function useDispensingDetails() {
  const filters = reactive<DetailFilters>(defaultFilters())
  const rows = ref<DetailRow[]>([])
  const loading = ref(false)
  const ticked = ref<DetailRow[]>([])
  const cover = ref('')

  async function load() {
    loading.value = true
    const query = detailQuery(filters, pagination.currentPage, pagination.pageSize)
    const [details, retail] = await Promise.all([
      partOf(getDispenseDetailPage(query)),
      partOf(getRetailUploadPage(query)),
    ])
    loading.value = false
    const list: DetailRow[] = []
    let total = 0
    if ('list' in details) {
      list.push(...(details.list as DetailRow[]))
      total += details.total
    } else toast.warning(`发药明细加载失败：${details.failed}`)
    if ('list' in retail) {
      list.push(...(retail.list as Record<string, unknown>[]).map(retailToDetailRow))
      total += retail.total
    } else toast.warning(`零售订单加载失败：${retail.failed}`)
    rows.value = list
    pagination.total = total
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

  async function upload() {
    const ids = ticked.value.map((r) => r.id)
    if (!ids.length) return
    try {
      await ElMessageBox.confirm(`确认上传选中的 ${ids.length} 条数据？`, '上传确认', {
        type: 'warning',
        confirmButtonText: '确认上传',
        cancelButtonText: '取消',
      })
    } catch {
      return
    }
    cover.value = '正在上传，请稍候...'
    try {
      const res = (await uploadRetailOrders({ ids })) as ApiEnvelope<unknown>
      if (succeeded(res)) {
        toast.success(`成功上传 ${ids.length} 条数据`)
        await load()
      } else toast.error(res?.message || '上传失败')
    } catch (err) {
      logRequestError('[useDispensingDetails] 上传失败', err)
      toast.error('上传失败，请重试')
    } finally {
      cover.value = ''
    }
  }

  async function audit(row: DetailRow, codes: string[]) {
    try {
      const res = (await auditDispenseReturn({ id: row.id, traceCodes: codes })) as ApiEnvelope<unknown>
      if (succeeded(res)) {
        toast.success(`审核成功，已扫描 ${codes.length} 条追溯码`)
        await load()
      } else toast.error(res?.message || '审核失败')
    } catch (err) {
      logRequestError('[useDispensingDetails] 审核失败', err)
      toast.error('审核失败，请重试')
    }
  }

  return {
    filters,
    rows,
    loading,
    ticked,
    cover,
    pagination,
    hasTicked: computed(() => ticked.value.length > 0),
    load,
    search: handleSearch,
    reset,
    onCategoryChange,
    handleSizeChange,
    handleCurrentChange,
    upload,
    audit,
  }
}
