// The diagnosis panel's state: the stay's admission record and its three lists, which sections are
// open, and the reads behind them. Every answer is applied only while its admission is still the one
// shown: after a quick change of patient the late answer of the previous stay is dropped.
import { computed, nextTick, reactive, ref, shallowRef } from 'vue'
import {
  getAllDiagnoses,
  getDiagnosisRecordDetail,
  getNursingAllDiagnoses,
  listDiagnoses,
  listOperations,
  normalizeDiagnosisAll,
} from '@/orders/api/clinical'
import { succeeded } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { logRequestError } from '@/shell/utils/logError'
import { DiagCategory, type DiagCategoryCode } from '@/records/constants/diagnosis'
import {
  sortChineseRows,
  toChineseRow,
  toOperationRow,
  toWesternRow,
  type ChineseRow,
  type OperationRow,
  type WesternRow,
} from '@/records/utils/diagnosisRows'
import type { Id } from '@/shell/types'

type Source = Record<string, unknown>

export type SectionKey = 'admission' | 'western' | 'chinese' | 'operation'
export const SECTION_ORDER: SectionKey[] = ['admission', 'western', 'chinese', 'operation']

export interface DiagnosisPanelSource {
  admissionId?: Id | null
  /** "nurse" on the nursing station: reads go through its calls */
  apiSource?: string
}

const isSet = (id: Id | null | undefined): id is Id => id !== null && id !== undefined && id !== ''

export function useDiagnosisPanel(props: DiagnosisPanelSource) {
  const record = shallowRef<Source | null>(null)
  const westernRows = shallowRef<WesternRow[]>([])
  const chineseRows = shallowRef<ChineseRow[]>([])
  const operationRows = shallowRef<OperationRow[]>([])
  const open = reactive<Record<SectionKey, boolean>>({
    admission: false,
    western: false,
    chinese: false,
    operation: false,
  })
  /** The record detail is read once per admission, when its section first opens. */
  const recordRead = ref(false)
  let overviewTicket = 0

  const isNurse = computed(() => props.apiSource === 'nurse')
  const shown = (id: Id) => String(props.admissionId ?? '') === String(id)

  const hasContent = computed<Record<SectionKey, boolean>>(() => ({
    admission: record.value !== null,
    western: westernRows.value.length > 0,
    chinese: chineseRows.value.length > 0,
    operation: operationRows.value.length > 0,
  }))
  const openSections = computed(() => SECTION_ORDER.filter((k) => open[k]))

  function clear() {
    record.value = null
    westernRows.value = []
    chineseRows.value = []
    operationRows.value = []
    for (const k of SECTION_ORDER) open[k] = false
    recordRead.value = false
  }

  function applyOverview(answer: unknown) {
    const o = normalizeDiagnosisAll(answer)
    record.value = o.record
    westernRows.value = o.westernList.map(toWesternRow)
    chineseRows.value = sortChineseRows(o.chineseList.map(toChineseRow))
    operationRows.value = o.operationList.map(toOperationRow)
    for (const k of SECTION_ORDER) if (hasContent.value[k]) open[k] = true
  }

  async function loadOverview(id: Id) {
    const ticket = ++overviewTicket
    try {
      const res = await (isNurse.value ? getNursingAllDiagnoses(id) : getAllDiagnoses(id))
      if (ticket !== overviewTicket || !shown(id)) return
      if (succeeded(res)) applyOverview(res.result)
    } catch (err) {
      if (ticket !== overviewTicket || !shown(id)) return
      logRequestError('获取诊断信息失败', err)
    }
  }

  /** A new admission: start empty, then read its overview. */
  function changeAdmission() {
    overviewTicket++
    clear()
    if (isSet(props.admissionId)) void loadOverview(props.admissionId)
  }

  /** Reads one list again: the doctor's list call, the nurse's overview. */
  async function reload(which: 'western' | 'chinese' | 'operation') {
    const id = props.admissionId
    if (!isSet(id)) return
    if (isNurse.value) return loadOverview(id)
    try {
      if (which === 'operation') {
        const res = await listOperations(id)
        if (shown(id) && succeeded(res)) operationRows.value = toList<Source>(res.result).map(toOperationRow)
        return
      }
      const category: DiagCategoryCode = which === 'western' ? DiagCategory.WESTERN : DiagCategory.CHINESE
      const res = await listDiagnoses({ admissionId: id, diagCategory: category })
      if (!shown(id) || !succeeded(res)) return
      const rows = toList<Source>(res.result)
      if (which === 'western') westernRows.value = rows.map(toWesternRow)
      else chineseRows.value = sortChineseRows(rows.map(toChineseRow))
    } catch (err) {
      logRequestError('获取诊断列表失败', err)
    }
  }

  async function readRecord(id: Id) {
    recordRead.value = true
    try {
      const res = await getDiagnosisRecordDetail(id)
      if (!shown(id)) return
      const result = succeeded(res) ? res.result : null
      if (result && typeof result === 'object' && !Array.isArray(result)) record.value = result
    } catch (err) {
      logRequestError('获取入院记录失败', err)
    }
  }

  /** A header button: opens a closed section (into view) or closes an open one. */
  async function toggleSection(key: SectionKey) {
    if (open[key]) {
      open[key] = false
      return
    }
    open[key] = true
    if (key === 'admission' && !recordRead.value && isSet(props.admissionId)) {
      void readRecord(props.admissionId)
    }
    await nextTick()
    document.getElementById(`section-${key}`)?.scrollIntoView({ behavior: 'smooth' })
  }

  return {
    record,
    westernRows,
    chineseRows,
    operationRows,
    open,
    openSections,
    hasContent,
    isNurse,
    changeAdmission,
    reload,
    toggleSection,
  }
}

export type DiagnosisPanelState = ReturnType<typeof useDiagnosisPanel>
