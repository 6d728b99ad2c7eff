// 明细 of the sales summary: one item's sales (at most 500 listed), paged in the dialog, with the
// line of totals. Past 500 sales the totals are the server's for all of them.
import { computed, reactive, ref } from 'vue'
import { getDispenseDetailPage } from '@/pharmacy/api/dispense'
import { formatAmount, sum, toPlainText } from '@/shell/utils/money'
import { succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { ApiEnvelope } from '@/shell/types'

export const SALES_LIMIT = 500

export interface SalesItem {
  code?: string
  projectName?: string
  spec?: string
  packagingQty?: string
  approvalNo?: string
  manufacturer?: string
}

type SaleRow = Record<string, unknown>
interface SalesAnswer {
  list?: SaleRow[]
  total?: number
  summary?: { salesCount?: number; quantity?: string; amount?: unknown }
}

/** The tag style of an approval number by its letter. */
export function approvalTagType(no: unknown): 'primary' | 'success' | 'warning' | 'info' {
  const t = String(no ?? '')
  if (t.includes('H')) return 'primary'
  if (t.includes('S')) return 'success'
  if (t.includes('Z')) return 'warning'
  return 'info'
}

export function useSalesDetail() {
  const visible = ref(false)
  const item = ref<SalesItem>({})
  const keyword = ref('')
  const rows = ref<SaleRow[]>([])
  const total = ref(0)
  const serverTotals = ref<SalesAnswer['summary'] | null>(null)
  const pager = reactive({ currentPage: 1, pageSize: 10 })
  const loading = ref(false)

  const shown = computed(() =>
    rows.value.slice((pager.currentPage - 1) * pager.pageSize, pager.currentPage * pager.pageSize),
  )
  /** more sales than listed: the line shows the server's totals */
  const truncated = computed(() => total.value > rows.value.length)
  const totalsLine = computed(() => {
    if (truncated.value && serverTotals.value) {
      const s = serverTotals.value
      return `合计：销售 ${s.salesCount ?? 0} 次 · 数量 ${s.quantity ?? ''} · 总金额 ¥${formatAmount(s.amount)}`
    }
    const list = rows.value
    const quantity = toPlainText(sum(list.map((r) => String(r.quantity ?? 0))))
    const unit = list.length ? String(list[0].unit ?? '') : ''
    const amount = formatAmount(sum(list.map((r) => String(r.amount ?? 0))))
    return `合计：销售 ${list.length} 次 · 数量 ${quantity}${unit} · 总金额 ¥${amount}`
  })

  async function load() {
    loading.value = true
    pager.currentPage = 1
    try {
      const res = (await getDispenseDetailPage({
        pageNum: 1,
        pageSize: SALES_LIMIT,
        code: item.value.code,
        keyword: keyword.value.trim(),
        dispenseStatus: 1,
      })) as ApiEnvelope<SalesAnswer>
      if (succeeded(res)) {
        rows.value = Array.isArray(res.result?.list) ? res.result.list : []
        total.value = Number(res.result?.total) || rows.value.length
        serverTotals.value = res.result?.summary ?? null
      } else {
        clear()
        toast.error(res?.message || '销售明细加载失败')
      }
    } catch (err) {
      logRequestError('[useSalesDetail] 销售明细加载失败', err)
      clear()
      toast.error('销售明细加载失败')
    } finally {
      loading.value = false
    }
  }

  function clear() {
    rows.value = []
    total.value = 0
    serverTotals.value = null
    pager.currentPage = 1
  }

  function open(row: SalesItem) {
    item.value = { ...row }
    visible.value = true
    return load()
  }
  function close() {
    visible.value = false
    keyword.value = ''
    clear()
  }

  return {
    visible,
    item,
    keyword,
    rows,
    shown,
    total,
    truncated,
    totalsLine,
    pager,
    loading,
    load,
    open,
    close,
  }
}
