// The diagnosis picker's logic: the query, the pages, and the chosen rows kept across pages by
// diagnoseCode. The table's own checks are only a view of the chosen rows: each load redraws them,
// and the check events the redraw causes are ignored.
import { nextTick, reactive, ref, shallowRef } from 'vue'
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import { getClinicalDiagnosisPage } from '@/insurance/api/chs'
import { usePagination } from '@/shell/composables/usePagination'
import type { DiagnosisItem } from '@/insurance/types'
import { answered } from '@/shell/utils/feedback'

export interface DiagnosisPickerProps {
  type: string
  single: boolean
  initialSelection: DiagnosisItem[]
  disabledSelection: DiagnosisItem[]
  patientId?: string | number
}

/** What the picker needs of the list's table. */
export interface PickerTable {
  clearSelection(): void
  toggleRowSelection(row: DiagnosisItem, selected?: boolean): void
  setCurrentRow(row?: DiagnosisItem): void
}

export interface DiagnosisQuery {
  condition: string
  pyInitial: string
  type: string
  isRecommend: '0' | '1'
}

const NOUNS: Record<string, string> = { '1': '手术', '2': '诊断', '3': '证候', '4': '诊断' }

/** The noun of a picker type: 手术, 诊断 or 证候. */
export const pickerNoun = (type: string): string => NOUNS[type] ?? '诊断'

export const LETTERS = Array.from({ length: 26 }, (_, i) => String.fromCharCode(65 + i))

export function useDiagnosisPicker(
  props: DiagnosisPickerProps,
  table: () => PickerTable | undefined,
  events: { submit: (rows: DiagnosisItem[]) => void; close: () => void },
) {
  const queryStart = (): DiagnosisQuery => ({
    condition: '',
    pyInitial: '',
    type: props.type,
    isRecommend: '1',
  })
  const query = reactive<DiagnosisQuery>(queryStart())
  const rows = shallowRef<DiagnosisItem[]>([])
  const chosen = shallowRef<DiagnosisItem[]>([])
  const loading = ref(false)
  // True while a load redraws the checks: the table's events then describe the redraw, not the user.
  let redrawing = false

  const codeIn = (list: DiagnosisItem[], row: DiagnosisItem) =>
    list.some((item) => item.diagnoseCode === row.diagnoseCode)
  const isDisabled = (row: DiagnosisItem) => codeIn(props.disabledSelection, row)
  const isChosen = (row: DiagnosisItem) => codeIn(chosen.value, row)

  async function load(): Promise<void> {
    const params: Record<string, unknown> = {
      ...query,
      pageNum: pagination.currentPage,
      pageSize: pagination.pageSize,
    }
    if (props.patientId !== undefined && props.patientId !== null && props.patientId !== '') {
      params.patientId = props.patientId
    }
    loading.value = true
    try {
      const res = await getClinicalDiagnosisPage(params)
      if (!answered(res, '数据加载失败')) return
      const page = (res.result ?? {}) as { list?: unknown; total?: unknown }
      // The table drops its checks when its rows change and reports that as a check event; the
      // guard is up before the rows change so that report cannot drop this page's choices.
      redrawing = true
      rows.value = Array.isArray(page.list) ? (page.list as DiagnosisItem[]) : []
      pagination.total = Number(page.total) || 0
      await redraw()
    } catch {
      ElMessage.error('数据加载失败')
    } finally {
      loading.value = false
    }
  }

  const { pagination, handleCurrentChange, handleSizeChange, handleSearch } = usePagination(load)

  /** The table's checks (or highlight) set again from the chosen rows, once it shows the new rows. */
  async function redraw(): Promise<void> {
    redrawing = true
    try {
      await nextTick()
      const t = table()
      if (!t) return
      t.clearSelection()
      for (const row of rows.value) {
        // A disabled row is never drawn as chosen, even when it came with the initial selection.
        if (!isChosen(row) || isDisabled(row)) continue
        if (props.single) t.setCurrentRow(row)
        else t.toggleRowSelection(row, true)
      }
    } finally {
      redrawing = false
    }
  }

  /** The table's check events in multiple mode: other pages' choices first, then this page's checks. */
  function onSelectionChange(selection: DiagnosisItem[]): void {
    if (redrawing || props.single) return
    const others = chosen.value.filter((item) => !codeIn(rows.value, item))
    const checked = selection.filter((row) => !codeIn(others, row))
    chosen.value = [...others, ...checked]
  }

  function onRowClick(row: DiagnosisItem): void {
    if (isDisabled(row)) return
    if (props.single) {
      chosen.value = [row]
      table()?.setCurrentRow(row)
      return
    }
    table()?.toggleRowSelection(row)
  }

  function chooseLetter(letter: string): Promise<void> {
    query.pyInitial = query.pyInitial === letter ? '' : letter
    return handleSearch() as Promise<void>
  }

  function open(): Promise<void> {
    Object.assign(query, queryStart())
    chosen.value = [...props.initialSelection]
    return handleSearch() as Promise<void>
  }

  function reset(): void {
    Object.assign(query, queryStart())
    chosen.value = []
    table()?.clearSelection()
  }

  function close(): void {
    reset()
    events.close()
  }

  function submit(): void {
    const picked = chosen.value.filter((row) => !isDisabled(row))
    if (picked.length === 0) {
      ElMessage.warning('请选择' + pickerNoun(props.type))
      return
    }
    events.submit(picked)
    close()
  }

  const rowClassName = ({ row }: { row: DiagnosisItem }): string => {
    if (isDisabled(row)) return 'row-disabled'
    return isChosen(row) ? 'row-selected' : ''
  }

  return {
    query,
    rows,
    chosen,
    loading,
    pagination,
    handleCurrentChange,
    handleSizeChange,
    search: () => handleSearch() as Promise<void>,
    open,
    hide: () => {
      chosen.value = []
    },
    onSelectionChange,
    onRowClick,
    chooseLetter,
    submit,
    close,
    isDisabled,
    rowClassName,
  }
}
