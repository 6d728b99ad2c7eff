// The inpatient pharmacy station's page logic: the step (the ward tree's tab), the patients shown,
// the ticked order rows of every patient's list, the labels of the act buttons, and what 调配, 发药
// and 打印 hand to their dialogs. The lists and the tree are reached through small handles so that
// the logic runs without mounting them.
import { computed, nextTick, ref, shallowRef } from 'vue'
import { formatLocalDate, toText } from '@/shell/utils/format'
import { toast } from '@/shell/utils/feedback'
import {
  ACCENT_DISPATCH,
  ACCENT_OTHER,
  PharmacyStationTab,
  type PharmacyStationTabValue,
} from '@/pharmacy/constants/pharmacyStation'
import { emptyFilter, type StationFilter, type StationOrderRow } from '@/pharmacy/utils/stationOrders'
import { toDeployRow, type DeployRow } from '@/pharmacy/utils/deployRows'
import { buildDispenseSheet, type DispenseSheet, type PatientRows } from '@/pharmacy/utils/dispenseSheet'
import type { DispenseScope, SheetType } from '@/pharmacy/constants/pharmacyStation'
import type { PatientSource } from '@/shell/types'

/** What the station needs of one patient's order list. */
export interface OrderListHandle {
  getSelectedRows: () => StationOrderRow[]
  selectAll: () => void
  clearSelection: () => void
}

/** What the station needs of the ward tree. */
export interface StationTreeHandle {
  getPatientList: () => unknown
  selectFirstPatient?: () => unknown
  executeDate?: string | (() => string)
  pharmacyId?: number | string | null | (() => number | string | null | undefined)
}

export type DispenseMode = 'dispense' | 'print'

export interface DeployRequest {
  ids: number[]
  rows: DeployRow[]
  date: string
}

export interface DispenseRequest {
  ids: number[]
  mode: DispenseMode
  multiplePatients: boolean
  date: string
  /** the ticked rows by patient as they stand now, for the sheet */
  groups: PatientRows[]
}

export const patientKey = (p: PatientSource | null | undefined): string => {
  return toText(p?.id)
}

const read = <T>(v: T | (() => T)): T => (typeof v === 'function' ? (v as () => T)() : v)
const rowId = (r: StationOrderRow) => Number(r.executeId ?? r.id)

export function useInpatientStation(handles: {
  tree: () => StationTreeHandle | null | undefined
  list: (patientId: string) => OrderListHandle | null | undefined
}) {
  const tab = ref<PharmacyStationTabValue>(PharmacyStationTab.AUDIT)
  const currentPatient = shallowRef<PatientSource | null>(null)
  const batchPatients = shallowRef<PatientSource[]>([])
  const filter = ref<StationFilter>(emptyFilter())
  /** bumped to make every list load again */
  const reloadToken = ref(0)
  /** each shown list's ticked row count, by patient */
  const selectionCounts = ref<Record<string, number>>({})

  const isAudit = computed(() => tab.value === PharmacyStationTab.AUDIT)
  const accent = computed(() => (tab.value === PharmacyStationTab.DISPATCH ? ACCENT_DISPATCH : ACCENT_OTHER))
  const shownPatients = computed<PatientSource[]>(() => {
    if (isAudit.value) return currentPatient.value ? [currentPatient.value] : []
    if (batchPatients.value.length) return batchPatients.value
    return currentPatient.value ? [currentPatient.value] : []
  })
  const totalSelected = computed(() => Object.values(selectionCounts.value).reduce((n, c) => n + c, 0))
  const spansPatients = computed(() => Object.values(selectionCounts.value).filter((c) => c > 0).length > 1)
  const dispatchLabel = computed(() => (spansPatients.value ? '批量调配' : '调配'))
  const dispenseLabel = computed(() => (spansPatients.value ? '批量发药' : '发药'))

  const executeDate = () => {
    const d = handles.tree()?.executeDate
    return (d === undefined ? '' : read(d)) || formatLocalDate()
  }

  const pharmacyId = (): number | undefined => {
    const id = handles.tree()?.pharmacyId
    const value = id === undefined ? undefined : read(id)
    return value === null || value === undefined || value === '' ? undefined : Number(value)
  }

  /** The counts of the patients still shown (the others are dropped). */
  function shownCounts(): Record<string, number> {
    const keep = new Set(shownPatients.value.map(patientKey))
    return Object.fromEntries(Object.entries(selectionCounts.value).filter(([k]) => keep.has(k)))
  }
  const pruneCounts = () => {
    selectionCounts.value = shownCounts()
  }
  /** A list's ticks changed. */
  function setSelectionCount(patientId: string, count: number) {
    const next = shownCounts()
    if (shownPatients.value.some((p) => patientKey(p) === patientId)) next[patientId] = count
    selectionCounts.value = next
  }

  const eachList = (fn: (list: OrderListHandle, patient: PatientSource) => void) => {
    for (const p of shownPatients.value) {
      const list = handles.list(patientKey(p))
      if (list) fn(list, p)
    }
  }
  const selectAll = () => eachList((l) => l.selectAll())
  const clearAll = () => eachList((l) => l.clearSelection())

  function onSelect(patient: PatientSource | null) {
    currentPatient.value = patient
    pruneCounts()
  }
  function onBatchChange(patients: PatientSource[]) {
    batchPatients.value = [...patients]
    pruneCounts()
  }
  function onTabChange(next: number) {
    tab.value = next as PharmacyStationTabValue
    batchPatients.value = []
    pruneCounts()
  }
  function reloadLists() {
    clearAll()
    reloadToken.value++
  }
  /** 查询: the same filter asked again. */
  const query = () => reloadLists()
  /** 重置 (and the tree's reset): the filter back to its start. */
  function resetFilter() {
    filter.value = emptyFilter()
    reloadLists()
  }
  /** After a successful act: no ticks, the tree and every list asked again. */
  function reloadAll() {
    clearAll()
    selectionCounts.value = {}
    void handles.tree()?.getPatientList()
    reloadToken.value++
  }

  function tickedGroups(): PatientRows[] {
    const groups: PatientRows[] = []
    eachList((list, patient) => {
      const rows = list.getSelectedRows()
      if (rows.length) groups.push({ patient, rows: [...rows] })
    })
    return groups
  }

  /** 调配: the ticked executions and their rows for the scan-deploy dialog; null when none is ticked. */
  function startDispatch(): DeployRequest | null {
    const rows = tickedGroups().flatMap((g) => g.rows)
    if (!rows.length) {
      toast.warning('请先选择要调配的医嘱')
      return null
    }
    return { ids: rows.map(rowId), rows: rows.map(toDeployRow), date: executeDate() }
  }

  /** 发药 and 打印: the ticked executions for the dispense dialog; null when none is ticked. */
  function startDispense(mode: DispenseMode): DispenseRequest | null {
    const groups = tickedGroups()
    if (!groups.length) {
      toast.warning(mode === 'dispense' ? '请先选择要发药的医嘱' : '请先选择要打印的医嘱')
      return null
    }
    return {
      ids: groups.flatMap((g) => g.rows.map(rowId)),
      mode,
      multiplePatients: groups.length > 1,
      date: executeDate(),
      groups,
    }
  }

  /** The dispensing list last printed. */
  const sheet = shallowRef<DispenseSheet | null>(null)

  /**
   * After 发药并打印 (or 确定打印): the sheet of the rows as they were ticked when the dialog opened,
   * printed once the dialog is closed; dispensed rows leave the lists, which load again.
   */
  async function printDispensed(
    request: DispenseRequest,
    choice: { sheetType: SheetType; scopes: readonly DispenseScope[]; dispenser: string },
    closeDialog: () => void,
  ) {
    sheet.value = buildDispenseSheet(request.groups, { ...choice, date: request.date })
    closeDialog()
    if (request.mode === 'dispense') reloadAll()
    await nextTick()
    window.print()
  }

  return {
    tab,
    sheet,
    printDispensed,
    currentPatient,
    batchPatients,
    filter,
    reloadToken,
    selectionCounts,
    isAudit,
    accent,
    shownPatients,
    totalSelected,
    spansPatients,
    dispatchLabel,
    dispenseLabel,
    executeDate,
    pharmacyId,
    setSelectionCount,
    selectAll,
    clearAll,
    onSelect,
    onBatchChange,
    onTabChange,
    query,
    resetFilter,
    reloadAll,
    startDispatch,
    startDispense,
  }
}
