// The pharmacy editor's link to the traceability platform: whether the institution's link is approved,
// the upstream ship bills of the pull range (only the chosen supplier's, when it is known there), and
// the pull of one bill's drugs, which replaces every line of the order.
import { ref } from 'vue'
import { toList, toText } from '@/shell/utils/format'
import { answered, toast, succeeded } from '@/shell/utils/feedback'
import { getCodeTrustConfigByOrg } from '@/admin/api/codeTrust'
import { getShipOrderList, pullShipOrderDetail } from '@/stock/api/acceptance'
import type { Id } from '@/shell/types'
import { mergeBillDrugs, type EditorLine, type UpstreamDrug } from '@/stock/utils/purchaseEditorLines'
import { logRequestError } from '@/shell/utils/logError'

export interface UpstreamBill {
  billCode?: string
  billTime?: string
  billUploadTime?: string
  fromRefUserId?: string
  [field: string]: unknown
}

export interface BillSupplier {
  id?: Id
  codeTrustEntId?: unknown
}

const trimmed = (v: unknown) => toText(v).trim()
const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export const billLabel = (b: UpstreamBill) => `${b.billCode ?? ''} / ${b.billTime || b.billUploadTime || ''}`

export function useUpstreamBills(supplier: () => BillSupplier | null) {
  const approved = ref(false)
  const range = ref<[string, string] | null>(null)
  const bills = ref<UpstreamBill[]>([])
  const chosen = ref('')
  const pulling = ref(false)
  // An answer about an institution the form has left since is dropped.
  let linkTicket = 0

  async function askLink(merchantStoreId: Id | null | undefined) {
    const ticket = ++linkTicket
    approved.value = false
    if (!isSet(merchantStoreId)) return
    try {
      const res = await getCodeTrustConfigByOrg({ merchantStoreId: merchantStoreId as Id })
      if (ticket !== linkTicket) return
      approved.value = succeeded(res) && Number(res.result?.auditStatus) === 1
    } catch (error) {
      logRequestError('[purchase] trace link error:', error)
    }
  }

  async function loadBills() {
    const [begin, end] = range.value ?? []
    if (!approved.value || !begin || !end) return
    const s = supplier()
    try {
      const res = await getShipOrderList({
        beginDate: begin,
        endDate: end,
        ...(isSet(s?.id) ? { supplierId: s?.id } : {}),
      })
      if (!answered(res)) {
        bills.value = []
        return
      }
      const entId = trimmed(s?.codeTrustEntId)
      const list = toList<UpstreamBill>(res.result)
      bills.value = entId ? list.filter((b) => trimmed(b.fromRefUserId) === entId) : list
      chosen.value = ''
      if (!bills.value.length) toast.warning('该时间范围内没有拉取到上游单据')
    } catch (error) {
      logRequestError('[purchase] bill list error:', error)
    }
  }

  /** 获取: the chosen bill's drugs merged into an empty table; null when nothing was pulled. */
  async function pull(): Promise<EditorLine[] | null> {
    if (!chosen.value) {
      toast.warning('请先选择上游单据')
      return null
    }
    const bill = bills.value.find((b) => b.billCode === chosen.value)
    if (!bill) {
      toast.warning('上游单据不存在，请重新拉取')
      return null
    }
    const s = supplier()
    pulling.value = true
    try {
      const res = await pullShipOrderDetail({
        billCode: bill.billCode,
        ...(isSet(s?.id) ? { supplierId: s?.id } : {}),
        fromRefUserId: bill.fromRefUserId,
      })
      if (!answered(res)) return null
      const result = (res.result ?? {}) as { success?: unknown; errorMsg?: string; drugList?: unknown }
      if (result.success === false) {
        toast.error(result.errorMsg || '上游明细获取失败')
        return null
      }
      const billCode = bill.billCode ?? ''
      const merged = mergeBillDrugs([], toList<UpstreamDrug>(result.drugList), billCode)
      for (const w of merged.warnings) toast.warning(w)
      toast.success(`已获取单据 ${billCode} 的明细`)
      return merged.lines
    } catch (error) {
      logRequestError('[purchase] bill pull error:', error)
      return null
    } finally {
      pulling.value = false
    }
  }

  function reset() {
    linkTicket++
    approved.value = false
    range.value = null
    bills.value = []
    chosen.value = ''
  }

  /** Forgets the bills of another supplier and loads the new one's. */
  function supplierChanged() {
    bills.value = []
    chosen.value = ''
    void loadBills()
  }

  return { approved, range, bills, chosen, pulling, askLink, loadBills, pull, supplierChanged, reset }
}
