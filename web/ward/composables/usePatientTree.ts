// The ward tree's logic: its filters and their choices, the request of its mode, the patients
// grouped by ward, the current patient and the ticks of batch selection.
//
// Ticks are handled once per drawing pass: the tree reports every box it changes (a ward ticks all
// its patients one by one), and the caller hears the resulting set once. Loads are numbered so that
// a slow answer to an older filter never replaces the patients of a newer one.
import { computed, nextTick, reactive, ref, shallowRef, toValue, type MaybeRefOrGetter } from 'vue'
import moment from 'moment'
import { pageDoctorStation, pageNursingStation } from '@/orders/api/clinical'
import { getPharmacyList } from '@/pharmacy/api/pharmacy'
import { succeeded } from '@/shell/utils/feedback'
import { toList, toText } from '@/shell/utils/format'
import { logRequestError } from '@/shell/utils/logError'
import { getPharmacyStationTree } from '@/ward/api/pharmacyStation'
import { departmentChoices, sameDept, wardChoices, type Choice } from '@/ward/utils/wardChoices'
import {
  doctorTreeQuery,
  groupByWard,
  nursingTreeQuery,
  patientKey,
  pharmacyTreePatients,
  pharmacyTreeQuery,
  toPatientNode,
  type PatientNode,
  type TreeFilter,
  type TreeMode,
  type TreeTab,
} from '@/ward/utils/patientTree'

export const DAY = 'YYYY-MM-DD'
const today = () => moment().format(DAY)
const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

export interface PatientTreeEvents {
  select: (patient: PatientNode | null) => void
  batchChange: (patients: PatientNode[]) => void
  tabChange: (tab: number | string) => void
  reset: () => void
}

export interface PatientTreeSetup {
  mode: MaybeRefOrGetter<TreeMode>
  tabs: MaybeRefOrGetter<TreeTab[]>
  /** the caller gave its own tabs (each says whether it is batchable) */
  customTabs: MaybeRefOrGetter<boolean>
  showBatchSelect: MaybeRefOrGetter<boolean>
  /** with the tree's own tabs: the tabs that allow batch selection, none = all */
  batchStatuses: MaybeRefOrGetter<readonly (number | string)[]>
  showPharmacy: MaybeRefOrGetter<boolean>
  /** sent by the nursing mode when the caller gives one */
  dispenseStatus?: MaybeRefOrGetter<unknown>
  events: PatientTreeEvents
}

export function usePatientTree(setup: PatientTreeSetup) {
  const mode = () => toValue(setup.mode)
  const tabs = () => toValue(setup.tabs)
  const firstTab = () => tabs()[0]?.value ?? 1
  const ev = setup.events

  const filter = reactive<TreeFilter>({
    detail: '',
    deptId: '',
    wardIds: [],
    pharmacyId: '',
    day: today(),
    tab: firstTab(),
  })
  const dateEnabled = ref(false)
  const patients = shallowRef<PatientNode[]>([])
  const loading = ref(false)
  const current = shallowRef<PatientNode | null>(null)
  const checkedKeys = ref<string[]>([])
  const ticked = shallowRef<PatientNode[]>([])

  const departments = shallowRef<Choice[]>([])
  const wards = shallowRef<Choice[]>([])
  const pharmacies = shallowRef<Choice[]>([])

  const groups = computed(() => groupByWard(patients.value))
  const total = computed(() => patients.value.length)
  const showPharmacy = computed(() => Boolean(toValue(setup.showPharmacy)))
  const showDay = computed(() => mode() !== 'doctor' || showPharmacy.value)
  const batchOn = computed(() => {
    if (!toValue(setup.showBatchSelect)) return false
    const tab = tabs().find((t) => String(t.value) === String(filter.tab))
    if (toValue(setup.customTabs)) return Boolean(tab?.batchable)
    const allowed = toValue(setup.batchStatuses)
    return allowed.length === 0 || allowed.some((v) => String(v) === String(filter.tab))
  })
  const executeDate = computed(() => filter.day || today())
  const pharmacyId = computed(() => (isSet(filter.pharmacyId) ? Number(filter.pharmacyId) : undefined))

  function choose(patient: PatientNode | null) {
    current.value = patient
    ev.select(patient)
  }

  let ticksPending = false
  /** The ticks as the tree shows them now; handled once the drawing pass is over. */
  function setTicks(keys: string[]) {
    checkedKeys.value = keys
    if (ticksPending) return
    ticksPending = true
    void nextTick(() => {
      ticksPending = false
      handleTicks()
    })
  }

  function handleTicks() {
    const keys = new Set(checkedKeys.value)
    const list = patients.value.filter((p) => keys.has(patientKey(p)))
    ticked.value = list
    ev.batchChange(list)
    if (list.length === 0) {
      if (current.value) choose(null)
    } else if (!current.value || !keys.has(patientKey(current.value))) {
      choose(list[0])
    }
  }

  /** The first patient current and, while batch selection is on, ticked alone. */
  function selectFirstPatient() {
    const first = patients.value[0] ?? null
    choose(first)
    if (batchOn.value) setTicks(first ? [patientKey(first)] : [])
  }

  /** No ticks and no current patient, told to the caller at once. */
  function clearChoice() {
    checkedKeys.value = []
    ticked.value = []
    choose(null)
    ev.batchChange([])
  }

  let counter = 0

  async function fetchPatients(): Promise<PatientNode[] | null> {
    const m = mode()
    if (m === 'pharmacy') {
      const res = await getPharmacyStationTree(pharmacyTreeQuery(filter))
      if (succeeded(res)) return pharmacyTreePatients(res.result)
      console.error('[PatientTree] 药房工作站加载患者列表失败:', res?.message)
      return null
    }
    const res =
      m === 'doctor'
        ? await pageDoctorStation(doctorTreeQuery(filter, showPharmacy.value))
        : await pageNursingStation(nursingTreeQuery(filter, toValue(setup.dispenseStatus)))
    if (succeeded(res)) {
      const rows = toList<PatientNode>(res.result)
      return m === 'doctor' ? rows.map(toPatientNode) : rows
    }
    console.error('[PatientTree] 加载患者列表失败:', res?.message)
    return null
  }

  async function getPatientList(): Promise<void> {
    const ticket = ++counter
    loading.value = true
    try {
      const list = await fetchPatients()
      if (ticket !== counter || list === null) return
      patients.value = list
      selectFirstPatient()
    } catch (err) {
      if (ticket !== counter) return
      logRequestError('[PatientTree] 加载患者列表失败:', err)
      patients.value = []
      selectFirstPatient()
    } finally {
      if (ticket === counter) loading.value = false
    }
  }

  /** A click on a patient. */
  const clickPatient = (p: PatientNode) => choose(p)

  async function loadDepartments() {
    try {
      const list = await departmentChoices()
      if (list) departments.value = list
    } catch (err) {
      logRequestError('[PatientTree] 加载科室失败:', err)
    }
  }

  /** The department's wards, else the institution's wards in use. */
  async function loadWards() {
    const dept = filter.deptId
    try {
      const list = await wardChoices(dept, { status: 1 })
      if (list && sameDept(dept, filter.deptId)) wards.value = list
    } catch (err) {
      logRequestError('[PatientTree] 加载病区失败:', err)
    }
  }

  // The ward's drugs come from the inpatient pharmacy: the tree opens on it where the institution
  // has one (a pharmacy named 住院…), else on the first of category 1.
  const firstPharmacy = () =>
    (pharmacies.value.find((p) => p.label.includes('住院')) ?? pharmacies.value[0])?.value ?? ''

  async function loadPharmacies() {
    try {
      const lists = await Promise.all([getPharmacyList({ category: 1 }), getPharmacyList({ category: 2 })])
      pharmacies.value = lists.flatMap((res) =>
        succeeded(res)
          ? toList<Record<string, unknown>>(res.result).map((p) => ({
              value: toText(p.id),
              label: toText(p.pharmacyName) || toText(p.name),
            }))
          : [],
      )
      filter.pharmacyId = firstPharmacy()
    } catch (err) {
      logRequestError('[PatientTree] 加载药房失败:', err)
    }
  }

  /** The choices, then the first load (the pharmacy chosen first is part of the request). */
  async function start() {
    void loadDepartments()
    void loadWards()
    if (showPharmacy.value) await loadPharmacies()
    await getPatientList()
  }

  /** A department chosen or cleared: its wards become the choices, then the patients reload. */
  async function changeDept() {
    filter.wardIds = []
    await loadWards()
    await getPatientList()
  }

  /** The wards, the pharmacy, the day or the search text. */
  const changeFilter = () => getPatientList()

  function toggleDate(on: boolean) {
    dateEnabled.value = on
    if (on) return
    filter.day = today()
    return getPatientList()
  }

  function changeDay(day: string) {
    filter.day = day
    return getPatientList()
  }

  function changeTab(tab: number | string) {
    filter.tab = tab
    clearChoice()
    ev.tabChange(tab)
    return getPatientList()
  }

  function reset() {
    ev.reset()
    filter.detail = ''
    filter.deptId = ''
    filter.wardIds = []
    filter.pharmacyId = firstPharmacy()
    filter.tab = firstTab()
    dateEnabled.value = false
    filter.day = today()
    clearChoice()
    ev.tabChange(filter.tab)
    void loadWards()
    return getPatientList()
  }

  /** Answers still on their way are dropped. */
  function dispose() {
    counter++
  }

  return {
    filter,
    dateEnabled,
    patients,
    groups,
    total,
    loading,
    current,
    checkedKeys,
    ticked,
    departments,
    wards,
    pharmacies,
    showPharmacy,
    showDay,
    batchOn,
    executeDate,
    pharmacyId,
    start,
    dispose,
    getPatientList,
    selectFirstPatient,
    clickPatient,
    setTicks,
    changeDept,
    changeFilter,
    toggleDate,
    changeDay,
    changeTab,
    reset,
  }
}
