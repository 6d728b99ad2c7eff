// Which picker or editor of the diagnosis panel is open, and for what.
import { computed, ref, shallowRef } from 'vue'
import type { DiagnosisItem } from '@/insurance/types'
import type { ChineseRow, OperationRow, WesternRow } from '@/records/utils/diagnosisRows'
import type { DiagnosisPanelState } from '@/records/composables/useDiagnosisPanel'

export type PickerKind = 'western' | 'disease' | 'syndrome' | 'operation'

const PICKERS: Record<PickerKind, { title: string; type: string; single: boolean }> = {
  western: { title: '选择西医诊断', type: '2', single: false },
  disease: { title: '添加中医诊断', type: '4', single: true },
  syndrome: { title: '添加中医证候', type: '3', single: false },
  operation: { title: '添加手术或操作', type: '1', single: false },
}

const asItem = (code: string, name: string): DiagnosisItem => ({ diagnoseCode: code, diagnoseName: name })

export function useDiagnosisDialogs(panel: DiagnosisPanelState) {
  const picker = ref<PickerKind | null>(null)
  const pickerProps = computed(() => (picker.value ? PICKERS[picker.value] : PICKERS.western))
  /** What is already listed: offered as chosen, and not handed back again. */
  const chosenItems = computed<DiagnosisItem[]>(() => {
    switch (picker.value) {
      case 'western':
        return panel.westernRows.value.map((r) => asItem(r.code, r.name))
      case 'disease':
      case 'syndrome':
        return panel.chineseRows.value.map((r) => asItem(r.code, r.name))
      case 'operation':
        return panel.operationRows.value.map((r) => asItem(r.icdCode, r.operationName))
      default:
        return []
    }
  })
  /** Only the items not listed yet. */
  const newItems = (rows: DiagnosisItem[]) =>
    rows.filter((r) => !chosenItems.value.some((c) => c.diagnoseCode === r.diagnoseCode))

  const editing = shallowRef<{ row: WesternRow | ChineseRow; western: boolean } | null>(null)
  const editingOperation = shallowRef<OperationRow | null>(null)

  return { picker, pickerProps, chosenItems, newItems, editing, editingOperation }
}
