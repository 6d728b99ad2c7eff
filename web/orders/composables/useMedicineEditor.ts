// The drug editor's state and acts: the grid rows, the recomputation on every edit, the stock check
// while editing (one debounced timer for the whole editor: only the last change within 500 ms is
// asked about), the save of new drugs and the change of one saved order.
import { ref } from 'vue'
import { debounce } from 'lodash-es'
import { ElMessageBox } from 'element-plus'
import { checkInventory } from '@/outpatient/api/outpatient'
import { createDoctorOrder, createNursingOrder } from '@/orders/api/clinical'
import { answered, succeeded, toast } from '@/shell/utils/feedback'
import {
  applyDrugQuantity,
  changeApproach as applyApproach,
  countsInMinUnit,
  drugCountPrice,
  editDosage,
  frequencyHours,
  type QuantityContext,
  type QuantityEvent,
} from '@/orders/utils/drugQuantity'
import {
  countProblem,
  drugCreateRow,
  duplicateScanWarning,
  firstStockProblem,
  modifiedDrug,
  needsStockCheck,
  newDrugRow,
  reopenedDrugRow,
  stockQuestion,
  type EditorDrugRow,
  type StockAnswer,
} from '@/orders/utils/drugEditor'
import type { FrequencyItem, OrderCreatePayload } from '@/orders/types'

type Row = Record<string, unknown>

export const STOCK_CHECK_DELAY_MS = 500

export interface MedicineEditorOptions {
  pcList: () => readonly FrequencyItem[]
  pharmacyType: () => unknown
  orderMode: () => number | undefined
  buildCreatePayloadFromRows: (rows: Row[]) => OrderCreatePayload[]
  isNurse: () => boolean
  saved: () => void
  modified: (order: Row) => void
}

const alert = (message: string, title: string) =>
  ElMessageBox.alert(message, title, { type: 'warning' }).catch(() => undefined)

async function askStock(row: Row): Promise<StockAnswer> {
  try {
    const res = await checkInventory(stockQuestion(row))
    return { ok: succeeded(res), message: res?.message, result: res?.result }
  } catch {
    return { failed: true }
  }
}

export function useMedicineEditor(o: MedicineEditorOptions) {
  const rows = ref<EditorDrugRow[]>([])
  const modifyRow = ref<EditorDrugRow | null>(null)
  const modifyVisible = ref(false)
  const rejectReason = ref('')
  const saving = ref(false)

  const ctx = (): QuantityContext => ({ pharmacyType: o.pharmacyType() as string, pcList: o.pcList() })

  // Only the last change within the delay is asked about; any failure is left unsaid.
  const stockCheck = debounce(async (row: Row) => {
    if (!needsStockCheck(row)) return
    const answer = await askStock(row)
    if (!answer.failed && answer.ok && answer.result?.isEnough === false)
      toast.warning(answer.result.message || '当前药品库存不足, 请选择其他药品')
  }, STOCK_CHECK_DELAY_MS)

  function recompute(row: EditorDrugRow, event: QuantityEvent, check: boolean) {
    applyDrugQuantity(row, event, ctx())
    row.countPrice = drugCountPrice(row)
    if (check || countsInMinUnit(row)) void stockCheck(row)
  }

  function addMedicine(hit: Row, fromScan = false): boolean {
    const warning = duplicateScanWarning(rows.value, hit, fromScan, o.pharmacyType())
    if (warning) {
      toast.warning(warning)
      return false
    }
    rows.value.push(newDrugRow(hit, { ...ctx(), orderMode: o.orderMode() }))
    return true
  }

  const edit = {
    unit(row: EditorDrugRow, unit: string) {
      row.countUnit = unit
      recompute(row, 'unit', true)
    },
    approach(row: EditorDrugRow, approach: string) {
      applyApproach(row, approach)
    },
    /** a plain field (drip speed, skin test, entrust) */
    field(row: EditorDrugRow, key: 'ivgtt' | 'skin' | 'entrust', value: unknown) {
      row[key] = value as never
    },
    frequency(row: EditorDrugRow, frequency: string) {
      row.frequency = frequency
      row.frequencyValue = frequencyHours(frequency, o.pcList())
      recompute(row, 'dosage', true)
    },
    dosage(row: EditorDrugRow, value: unknown) {
      editDosage(row, value, ctx())
      row.countPrice = drugCountPrice(row)
      void stockCheck(row)
    },
    dose(row: EditorDrugRow, value: unknown) {
      row.dose = value as EditorDrugRow['dose']
      recompute(row, undefined, false)
    },
    count(row: EditorDrugRow, value: unknown) {
      row.count = value as EditorDrugRow['count']
      recompute(row, 'count', true)
    },
  }

  /** The first stock problem of the rows that are asked (all at once), or null. */
  async function stockProblem(list: readonly EditorDrugRow[]): Promise<string | null> {
    const asked = list.filter(needsStockCheck)
    const answers = await Promise.all(asked.map(askStock))
    return firstStockProblem(asked.map((row, i) => ({ row, answer: answers[i] })))
  }

  async function saveAll() {
    if (saving.value || !rows.value.length) return
    const countIssue = countProblem(rows.value)
    if (countIssue) return void alert(countIssue, '保存失败')
    saving.value = true
    try {
      const stockIssue = await stockProblem(rows.value)
      if (stockIssue) return void alert(stockIssue, '库存不足')
      const body = o.buildCreatePayloadFromRows(rows.value.map(drugCreateRow))
      const res = await (o.isNurse() ? createNursingOrder(body) : createDoctorOrder(body))
      if (!answered(res, '保存失败')) return
      rows.value = []
      toast.success('保存成功')
      o.saved()
    } catch {
      toast.error('保存失败，请重试')
    } finally {
      saving.value = false
    }
  }

  function clearMedicineData() {
    stockCheck.cancel()
    rows.value = []
  }

  function openModifyDrug(order: Row, reason = '') {
    clearMedicineData()
    rejectReason.value = reason
    modifyRow.value = reopenedDrugRow(order, ctx())
    modifyVisible.value = true
  }

  async function saveModify() {
    const row = modifyRow.value
    if (!row || saving.value) return
    const countIssue = countProblem([row])
    if (countIssue) return void alert(countIssue, '保存失败')
    saving.value = true
    try {
      const stockIssue = await stockProblem([row])
      if (stockIssue) return void alert(stockIssue, '库存不足')
      o.modified(modifiedDrug(row))
      modifyVisible.value = false
    } finally {
      saving.value = false
    }
  }

  return {
    rows,
    modifyRow,
    modifyVisible,
    rejectReason,
    saving,
    edit,
    addMedicine,
    saveAll,
    clearMedicineData,
    openModifyDrug,
    saveModify,
    cancelStockCheck: () => stockCheck.cancel(),
  }
}
