// The scan-deploy dialog's state: its rows with their scanned codes, the scan mode and box, the
// preparer, and 完成调配. The acting preparer is the logged-in user; the chosen pharmacist travels
// as the named one.
import { computed, ref } from 'vue'
import { formatLocalDate } from '@/shell/utils/format'
import { answered, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import { dispatchOrders } from '@/ward/api/pharmacyStation'
import { CODE_WORD, type ScanMode } from '@/pharmacy/constants/pharmacyStation'
import {
  clearAllCodes,
  clearModeCodes,
  deployTotal,
  executionCodes,
  openDeployRows,
  scanCode,
  scanCounts,
  type DeployRow,
} from '@/pharmacy/utils/deployRows'

export function useBatchDeploy() {
  const rows = ref<DeployRow[]>([])
  const mode = ref<ScanMode>('trace')
  const scanText = ref('')
  const preparerId = ref('')
  const submitting = ref(false)

  const total = computed(() => deployTotal(rows.value))
  const counts = computed(() => scanCounts(rows.value, mode.value))

  function open(input: readonly DeployRow[], defaultPreparer: string) {
    rows.value = openDeployRows(input)
    mode.value = 'trace'
    scanText.value = ''
    preparerId.value = defaultPreparer
  }

  /** Enter in the scan box; every refusal empties the box. */
  function scan() {
    const outcome = scanCode(rows.value, scanText.value, mode.value)
    scanText.value = ''
    if (outcome.kind === 'refused') {
      toast.warning(outcome.message)
      return
    }
    rows.value = outcome.rows
  }

  /** 修改: the row's codes of the mode go; the caller focuses the box. */
  function modify(index: number) {
    const row = rows.value[index]
    if (!row) return
    rows.value = rows.value.map((r, i) => (i === index ? clearModeCodes(r, mode.value) : r))
    toast.info(`已清空「${row.drugName}」的${CODE_WORD}，请重新扫码`)
  }

  /** 清除: both lists of the row go. */
  function clear(index: number) {
    rows.value = rows.value.map((r, i) => (i === index ? clearAllCodes(r) : r))
  }

  /** 完成调配; true when the server took it. */
  async function finish(ids: readonly number[], date: string): Promise<boolean> {
    if (!preparerId.value) {
      toast.warning('请选择调配人')
      return false
    }
    if (!ids.length) {
      toast.warning('请选择要调配的医嘱')
      return false
    }
    submitting.value = true
    try {
      const res = await dispatchOrders({
        orderIds: ids.map(Number),
        dispatcherId: Number(preparerId.value),
        date: date || formatLocalDate(),
        codes: executionCodes(rows.value),
      })
      if (!answered(res, '调配失败')) return false
      toast.success('调配成功')
      return true
    } catch (err) {
      logRequestError('调配失败:', err)
      toast.error('调配失败，请稍后重试')
      return false
    } finally {
      submitting.value = false
    }
  }

  return { rows, mode, scanText, preparerId, submitting, total, counts, open, scan, modify, clear, finish }
}
