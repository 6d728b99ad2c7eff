// The inpatient list of every ward screen: its filters, the request they make, paging by appending
// until the box is full or the user scrolls down, and the chosen patient.
//
// Loads are numbered. An answer is applied only when its load is still the latest, so a slow answer to
// an older filter never replaces the rows of a newer one; the number also decides which load clears
// the loading mask (shown only when a replacing load is still the latest after 200 ms).
import { computed, nextTick, reactive, ref, shallowRef, toValue, type MaybeRefOrGetter, type Ref } from 'vue'
import moment from 'moment'
import { ElMessage } from 'element-plus'
import { pageDoctorStation, pageNursingStation, type PatientListQuery } from '@/orders/api/clinical'
import { getSessionObject, SessionKey } from '@/shell/session'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import { toList, toText } from '@/shell/utils/format'
import type { LoginUser } from '@/shell/types'
import { departmentChoices, sameDept, wardChoices, type Choice } from '@/ward/utils/wardChoices'

export const PATIENT_PAGE_SIZE = 20
/** How long a replacing load runs before its mask shows. */
export const MASK_DELAY_MS = 200
/** The list appends when scrolled to within this many pixels of its bottom. */
export const BOTTOM_GAP_PX = 50
export const DAY = 'YYYY-MM-DD'

export type PatientRow = Record<string, unknown> & { id?: number | string }

export interface FooterTab {
  value: number | string
  label: string
}

export interface PatientListOptions {
  hideBedStatusSelect?: boolean
  /** always ask the doctor-station list */
  forceDoctorApi?: boolean
  showDateNavigator?: boolean
  customFooterTabs?: FooterTab[]
  /** the form field the custom footer tabs write */
  footerTabField?: string
}

export interface PatientListForm {
  detail: string
  inpatientStatus: number
  deptId: string | number
  wardId: string | number
  bedStatus: string | number
  settlementStatus: string | number
  chiefDoctorId: string | number
  paymentType: string
  insuranceType: string
  medicalCategory: string
  dischargeDateRange: [string, string] | null
  queryDate: string
  pageNum: number
  [field: string]: unknown
}

/** Footer tabs of the settlement screens (by the settlement status) and of the stations. */
export const SETTLEMENT_FOOTER_TABS: FooterTab[] = [
  { value: 1, label: '未封账' },
  { value: 2, label: '待结算' },
  { value: 3, label: '已结算' },
]
export const STAY_FOOTER_TABS: FooterTab[] = [
  { value: 1, label: '在院' },
  { value: 2, label: '出院' },
]
const DISCHARGED = 2

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''
const today = () => moment().format(DAY)

/** The form a list starts with (and returns to on 重置). */
export function startForm(options: PatientListOptions = {}): PatientListForm {
  const form: PatientListForm = {
    detail: '',
    inpatientStatus: 1,
    deptId: '',
    wardId: '',
    bedStatus: '',
    settlementStatus: '',
    chiefDoctorId: '',
    paymentType: '',
    insuranceType: '',
    medicalCategory: '',
    dischargeDateRange: null,
    queryDate: today(),
    pageNum: 1,
  }
  const field = options.footerTabField
  if (field && options.customFooterTabs?.length) form[field] = options.customFooterTabs[0].value
  return form
}

export interface QueryState {
  settlementMode: boolean
  footerTab: number | string
  dateEnabled: boolean
  options: PatientListOptions
}

/** The request of one load of page `pageNum`. */
export function buildPatientQuery(
  form: PatientListForm,
  state: QueryState,
  pageNum: number,
): PatientListQuery {
  const query: PatientListQuery = { pageNum, pageSize: PATIENT_PAGE_SIZE }
  const detail = form.detail.trim()
  if (detail) query.detail = detail
  for (const key of ['deptId', 'wardId', 'chiefDoctorId'] as const) {
    if (isSet(form[key])) query[key] = Number(form[key])
  }
  if (state.dateEnabled) query.queryDate = form.queryDate
  if (state.settlementMode) {
    // Each footer tab lists the stays under its own settlement state; a settled stay is
    // discharged, the others are in hospital.
    const tab = Number(state.footerTab) || 1
    query.inpatientStatus = tab === 3 ? DISCHARGED : 1
    query.settlementStatus = tab
    if (tab === 1 && isSet(form.bedStatus)) query.bedStatus = Number(form.bedStatus)
    if (tab === 2 || tab === 3) {
      for (const key of ['paymentType', 'insuranceType', 'medicalCategory'] as const) {
        if (isSet(form[key])) query[key] = form[key]
      }
    }
    const range = form.dischargeDateRange
    if (tab === 3 && range && range[0] && range[1]) {
      query.dischargeDateStart = range[0]
      query.dischargeDateEnd = range[1]
    }
  } else {
    query.inpatientStatus = Number(form.inpatientStatus)
    const discharged = query.inpatientStatus === DISCHARGED
    if (!discharged && isSet(form.bedStatus)) query.bedStatus = Number(form.bedStatus)
    if (discharged && isSet(form.settlementStatus)) query.settlementStatus = Number(form.settlementStatus)
  }
  const field = state.options.footerTabField
  if (field) query[field] = form[field]
  return query
}

/** The discharge range of settlement tab 3: the same day a month back to today. */
export const lastMonthRange = (): [string, string] => [moment().subtract(1, 'month').format(DAY), today()]

export interface PatientListSetup {
  options: MaybeRefOrGetter<PatientListOptions>
  isDoctor: MaybeRefOrGetter<boolean>
  settlementMode: MaybeRefOrGetter<boolean>
  /** the choice reported to the page: a row, or none */
  onSelect: (row: PatientRow | null) => void
  /** the scrolling box of the rows */
  scroller?: Ref<HTMLElement | null | undefined>
  initial?: PatientRow | null
}

export function usePatientList(setup: PatientListSetup) {
  const options = () => toValue(setup.options) ?? {}
  const isDoctor = () => toValue(setup.isDoctor)
  const settlementMode = () => toValue(setup.settlementMode)

  const form = reactive<PatientListForm>(startForm(options()))
  const footerTabs = computed<FooterTab[]>(() => {
    const custom = options().customFooterTabs
    if (custom?.length) return custom
    return settlementMode() ? SETTLEMENT_FOOTER_TABS : STAY_FOOTER_TABS
  })
  const footerTabValue = ref<number | string>(footerTabs.value[0]?.value ?? 1)
  const ownPatients = ref(false)
  const dateEnabled = ref(false)

  const rows = shallowRef<PatientRow[]>([])
  const total = ref(0)
  const loading = ref(false)
  const appending = ref(false)
  const replacing = ref(false)
  const selectedPatient = shallowRef<PatientRow | null>(setup.initial ?? null)

  const departments = shallowRef<Choice[]>([])
  const wards = shallowRef<Choice[]>([])

  const tab = computed(() => Number(footerTabValue.value))
  const custom = computed(() => Boolean(options().footerTabField))
  const dischargedTab = computed(() => !settlementMode() && Number(form.inpatientStatus) === DISCHARGED)
  const showPayFilters = computed(() => settlementMode() && (tab.value === 2 || tab.value === 3))
  const showOwnPatients = computed(
    () => isDoctor() && !dischargedTab.value && !(settlementMode() && tab.value === 1),
  )
  const showSettlementSelect = computed(() => dischargedTab.value)
  const showBedStatus = computed(
    () =>
      !dischargedTab.value &&
      !options().hideBedStatusSelect &&
      !isDoctor() &&
      !(settlementMode() && tab.value !== 1),
  )
  const showDischargeRange = computed(() => settlementMode() && tab.value === 3)
  const placeholder = computed(() => (showPayFilters.value ? '姓名/住院号/身份证号' : '住院号/姓名/床号'))
  const hasMore = computed(() => rows.value.length < total.value)
  /** A load of either kind is running. */
  const busy = computed(() => appending.value || replacing.value)
  const useDoctorApi = computed(() => isDoctor() || Boolean(options().forceDoctorApi))

  let counter = 0
  let maskTimer: ReturnType<typeof setTimeout> | undefined

  function clearMaskTimer() {
    if (maskTimer !== undefined) clearTimeout(maskTimer)
    maskTimer = undefined
  }

  function choose(row: PatientRow | null) {
    selectedPatient.value = row
    setup.onSelect(row)
  }

  function keepChoice() {
    const current = selectedPatient.value
    const same = current ? rows.value.find((r) => String(r.id) === String(current.id)) : undefined
    // The chosen patient stays chosen (the fresh row, without an event); else the first row or none.
    if (same) selectedPatient.value = same
    else choose(rows.value[0] ?? null)
  }

  async function load(append: boolean): Promise<void> {
    if (append && (appending.value || replacing.value)) return
    const ticket = ++counter
    const pageNum = append ? form.pageNum + 1 : 1
    if (append) {
      appending.value = true
    } else {
      replacing.value = true
      if (setup.scroller?.value) setup.scroller.value.scrollTop = 0
      clearMaskTimer()
      maskTimer = setTimeout(() => {
        if (ticket === counter) loading.value = true
      }, MASK_DELAY_MS)
    }
    let applied = false
    try {
      const query = buildPatientQuery(
        form,
        {
          settlementMode: settlementMode(),
          footerTab: footerTabValue.value,
          dateEnabled: dateEnabled.value,
          options: options(),
        },
        pageNum,
      )
      const res = await (useDoctorApi.value ? pageDoctorStation(query) : pageNursingStation(query))
      if (ticket !== counter) return
      if (succeeded(res)) {
        const list = toList<PatientRow>(res.result)
        total.value = Number(res.result?.total) || 0
        if (append) {
          // A page lands after the rows it follows, once: a row already listed (a page shifted by
          // a stay admitted meanwhile, or asked twice) is not drawn twice.
          const listed = new Set(rows.value.map((r) => String(r.id)))
          rows.value = [...rows.value, ...list.filter((r) => !listed.has(String(r.id)))]
        } else {
          rows.value = list
        }
        form.pageNum = pageNum
        keepChoice()
        applied = true
      } else {
        ElMessage.error(res?.message || '加载患者列表失败')
      }
    } catch (err) {
      if (ticket === counter) {
        logRequestError('加载患者列表失败', err)
        ElMessage.error('加载患者列表失败')
      }
    } finally {
      if (append) appending.value = false
      if (ticket === counter) {
        replacing.value = false
        clearMaskTimer()
        loading.value = false
      }
    }
    if (!applied) return
    // Once the rows are drawn, a box that is not yet full asks for the next page.
    await nextTick()
    if (ticket === counter) topUp()
  }

  const running = () => busy.value

  /** Appends while more rows exist and the rows do not fill their box. */
  function topUp() {
    const box = setup.scroller?.value
    if (!box || !hasMore.value || running()) return
    if (box.scrollHeight <= box.clientHeight) void load(true)
  }

  /** A scroll near the bottom appends the next page. */
  function onScroll() {
    const box = setup.scroller?.value
    if (!box || !hasMore.value || running()) return
    if (box.scrollTop + box.clientHeight >= box.scrollHeight - BOTTOM_GAP_PX) void load(true)
  }

  const fetchList = () => load(false)
  const handleRefresh = () => load(false)

  function selectPatient(row: PatientRow | null) {
    choose(row)
  }

  async function loadDepartments() {
    try {
      const list = await departmentChoices()
      if (list) departments.value = list
    } catch (err) {
      logRequestError('加载科室失败', err)
    }
  }

  async function loadWards() {
    const deptId = form.deptId
    try {
      const list = await wardChoices(deptId)
      if (list && sameDept(deptId, form.deptId)) wards.value = list
    } catch (err) {
      logRequestError('加载病区失败', err)
    }
  }

  /** A department chosen or cleared: the ward goes, the list reloads, then the ward choices. */
  async function changeDept() {
    form.wardId = ''
    const listed = load(false)
    await loadWards()
    await listed
  }

  /** Any other filter, the search, the date: from page 1. */
  const changeFilter = () => load(false)

  function toggleOwnPatients(on: boolean) {
    ownPatients.value = on
    const user = getSessionObject<LoginUser>(SessionKey.USER_INFO)
    form.chiefDoctorId = on ? toText(user.userInfo?.id) : ''
    return load(false)
  }

  function toggleDate(on: boolean) {
    dateEnabled.value = on
    if (!on) form.queryDate = today()
    return load(false)
  }

  function changeDate(day: string) {
    form.queryDate = day
    if (dateEnabled.value) return load(false)
  }

  function changeFooterTab(value: number | string) {
    footerTabValue.value = value
    const field = options().footerTabField
    if (field) {
      form[field] = value
    } else if (settlementMode()) {
      const n = Number(value)
      form.settlementStatus = value
      if (n === 1) {
        form.paymentType = ''
        form.insuranceType = ''
        form.medicalCategory = ''
      } else {
        form.bedStatus = ''
      }
      form.dischargeDateRange = n === 3 ? lastMonthRange() : null
    } else {
      const n = Number(value)
      form.inpatientStatus = n
      form.bedStatus = ''
      if (n === DISCHARGED) {
        form.settlementStatus = 1
        ownPatients.value = false
        form.chiefDoctorId = ''
      } else if (n === 1) {
        form.settlementStatus = ''
      }
    }
    return load(false)
  }

  /** Back to the starting form: no patient, no ward choices until the next department choice. */
  function reset() {
    Object.assign(form, startForm(options()))
    footerTabValue.value = footerTabs.value[0]?.value ?? 1
    ownPatients.value = false
    dateEnabled.value = false
    wards.value = []
    choose(null)
    return load(false)
  }

  function start() {
    void loadDepartments()
    void loadWards()
    return load(false)
  }

  function dispose() {
    clearMaskTimer()
    counter++
  }

  return {
    form,
    footerTabs,
    footerTabValue,
    ownPatients,
    dateEnabled,
    rows,
    total,
    loading,
    appending,
    selectedPatient,
    departments,
    wards,
    custom,
    dischargedTab,
    showPayFilters,
    showOwnPatients,
    showSettlementSelect,
    showBedStatus,
    showDischargeRange,
    placeholder,
    hasMore,
    busy,
    start,
    dispose,
    fetchList,
    handleRefresh,
    selectPatient,
    changeDept,
    changeFilter,
    toggleOwnPatients,
    toggleDate,
    changeDate,
    changeFooterTab,
    reset,
    onScroll,
    topUp,
  }
}
