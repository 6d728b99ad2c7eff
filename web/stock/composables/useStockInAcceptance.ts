import { computed, ref } from 'vue'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { answered, succeeded, toast } from '@/shell/utils/feedback'
import { toList, toText } from '@/shell/utils/format'
import type { Pharmacy } from '@/pharmacy/types'
import {
  getPurchaseTraceStatus,
  pullPurchaseTraceCodes,
  reportPurchaseTraceCodes,
  saveStockIn,
} from '@/stock/api/acceptance'
import { getPurchaseOrder } from '@/stock/api/purchase'
import { PURCHASE_STOCK_IN_TYPE, StockHolderType } from '@/stock/constants/codes'
import type { PurchaseOrder, PurchaseOrderLine } from '@/stock/types'
import type { Id } from '@/shell/types'
import {
  acceptedLineTotal,
  applyAcceptanceDraft,
  bookingLines,
  deleteAcceptanceDraft,
  firstMissingField,
  isChineseStore,
  keepTypedValues,
  saveAcceptanceDraft,
} from '@/stock/utils/acceptance'
import { linesTotalText } from '@/stock/utils/lineAmount'
import { logRequestError } from '@/shell/utils/logError'

const REPORT_FAILED = '追溯码上报失败，不影响入库'

const isBlank = (v: unknown) => v === null || v === undefined || v === ''

// Until a count is accepted the line shows the order's amount; from then on the accepted one.
const withAmount = (line: PurchaseOrderLine): PurchaseOrderLine =>
  isBlank(line.stockInNum) ? line : { ...line, totalPrice: acceptedLineTotal(line) }

/**
 * The pharmacy's acceptance of one approved purchase order: its lines as typed, the draft, the trace
 * codes' state on the server (the OK button waits for every code to be scanned), the pull of the upstream
 * bill's codes, and the booking, which reports the codes first and books whatever the report answers.
 */
export function useStockInAcceptance(done: { booked: () => void; close: () => void }) {
  const order = ref<PurchaseOrder>({})
  const lines = ref<PurchaseOrderLine[]>([])
  const storeCategory = ref('')
  const allScanned = ref(true)
  const codeCount = ref(0)
  const pulling = ref(false)
  const booking = ref(false)
  const orderId = ref<Id | null>(null)

  const chineseStore = computed(() => isChineseStore(storeCategory.value))
  const billCode = computed(() => lines.value.find((l) => l.billCode)?.billCode ?? '')
  const totalText = computed(() => linesTotalText(lines.value))

  async function loadOrder(): Promise<PurchaseOrderLine[] | null> {
    if (orderId.value === null) return null
    const res = await getPurchaseOrder(orderId.value)
    if (!answered(res)) return null
    order.value = res.result ?? {}
    return (order.value.productList ?? []).map((line) => ({ ...line, checkResult: line.checkResult ?? 1 }))
  }

  async function loadStoreCategory() {
    try {
      const res = await getPharmacyPage({})
      if (!succeeded(res)) return
      const store = toList<Pharmacy>(res.result).find(
        (p) => String(p.id) === String(order.value.pharmacyWarehouseId),
      )
      storeCategory.value = toText(store?.category)
    } catch (error) {
      logRequestError('[StockInAcceptance] stores', error)
    }
  }

  /** Reads the codes' state; false when it could not be read. */
  async function refreshStatus(): Promise<boolean> {
    if (orderId.value === null) return false
    try {
      const res = await getPurchaseTraceStatus({ purchaseOrderId: orderId.value })
      if (!succeeded(res)) return false
      allScanned.value = res.result?.allScanned !== false
      const count = Number(res.result?.totalCount)
      codeCount.value = Number.isFinite(count) ? count : 0
      return true
    } catch (error) {
      logRequestError('[StockInAcceptance] trace status', error)
      return false
    }
  }

  async function open(id: Id) {
    orderId.value = id
    allScanned.value = true
    codeCount.value = 0
    try {
      const loaded = await loadOrder()
      if (!loaded) return
      await loadStoreCategory()
      lines.value = applyAcceptanceDraft(id, loaded).map(withAmount)
    } catch (error) {
      logRequestError('[StockInAcceptance] order', error)
      return
    }
    // The lines show before the codes' state is known: until it answers the order cannot be
    // booked. Where it cannot be read the booking is left to the server's own check, as before.
    allScanned.value = false
    if (!(await refreshStatus())) allScanned.value = true
  }

  function close() {
    lines.value = []
    order.value = {}
    orderId.value = null
  }

  /** A line's amount follows its accepted count and price (the server recomputes it the same way). */
  function recompute(line: PurchaseOrderLine) {
    line.totalPrice = acceptedLineTotal(line)
  }

  function saveDraft() {
    if (orderId.value === null) return
    if (!saveAcceptanceDraft(orderId.value, lines.value)) {
      toast.error('暂存失败，浏览器存储不可用')
      return
    }
    toast.success('已暂存，关闭网页后清除')
    done.close()
  }

  async function report(id: Id) {
    try {
      const res = await reportPurchaseTraceCodes({ purchaseOrderId: id })
      if (!succeeded(res) || res.result?.success === false) {
        toast.warning(res?.result?.errorMsg || res?.message || REPORT_FAILED)
      }
    } catch (error) {
      logRequestError('[StockInAcceptance] report', error)
      toast.warning(REPORT_FAILED)
    }
  }

  async function book() {
    if (orderId.value === null || booking.value) return
    const missing = firstMissingField(lines.value, () => !chineseStore.value)
    if (missing) {
      toast.warning(missing)
      return
    }
    if (!allScanned.value) {
      toast.warning('请先点「追溯码」拉取并扫码，仍有未拉取或未扫码的追溯码')
      return
    }
    const booked = bookingLines(lines.value)
    if ('refused' in booked) {
      toast.warning(booked.refused)
      return
    }
    const id = orderId.value
    booking.value = true
    try {
      await report(id)
      const res = await saveStockIn({
        id,
        pharmacyWarehouseType: StockHolderType.Pharmacy,
        type: PURCHASE_STOCK_IN_TYPE,
        productList: booked.lines,
      })
      if (!answered(res)) return
      deleteAcceptanceDraft(id)
      toast.success('保存成功')
      done.booked()
      done.close()
    } catch (error) {
      logRequestError('[StockInAcceptance] stock in', error)
    } finally {
      booking.value = false
    }
  }

  /**
   * Whether the scan dialog may open for a line now. Without an upstream bill, or once the server holds
   * codes, it opens at once; otherwise the bill's codes are pulled first (an order whose supplier is not
   * linked to the platform is scanned by hand).
   */
  async function prepareScan(): Promise<boolean> {
    if (!billCode.value || codeCount.value > 0) return true
    if (pulling.value || orderId.value === null) return false
    pulling.value = true
    try {
      const res = await pullPurchaseTraceCodes({ purchaseOrderId: orderId.value })
      if (!succeeded(res)) {
        toast.error(res?.message || '追溯码拉取失败')
        return false
      }
      const result = res.result ?? {}
      if (result.success === false) {
        if ((result.errorMsg ?? '').includes('未关联')) return true
        toast.error(result.errorMsg || '追溯码拉取失败')
        return false
      }
      const fresh = await loadOrder()
      if (fresh) lines.value = keepTypedValues(fresh, lines.value).map(withAmount)
      await refreshStatus()
      const saved = Number(result.savedCodeCount) || 0
      if (saved > 0) toast.success(`已拉取 ${saved} 个追溯码`)
      return true
    } catch (error) {
      logRequestError('[StockInAcceptance] pull', error)
      toast.error('追溯码拉取失败，请稍后重试')
      return false
    } finally {
      pulling.value = false
    }
  }

  return {
    order,
    lines,
    chineseStore,
    billCode,
    totalText,
    allScanned,
    booking,
    open,
    close,
    recompute,
    saveDraft,
    book,
    prepareScan,
    refreshStatus,
  }
}
