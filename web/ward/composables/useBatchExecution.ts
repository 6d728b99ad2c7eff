// The batch execution page: the right tab and the tree's tab, the shared filter of the order
// lists, the patients shown (the ticked ones, else the current one), the selected rows counted per
// patient, and processing the selected executions of every list at once.
import { computed, nextTick, reactive, ref, shallowRef } from 'vue'
import moment from 'moment'
import { processNursingOrder } from '@/orders/api/clinical'
import { readLoginUser } from '@/shell/loginUser'
import { answered, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { BatchFilter, BatchOrderRow } from '@/orders/utils/batchOrders'
import { patientKey, type PatientNode, type TreeTab } from '@/ward/utils/patientTree'

export type BatchTab = 'execute' | 'nursing' | 'temperature' | 'process'
export type WorkTab = 'execute' | 'process'

/** The page's execution codes: order states, and 8 执行中 of its own. */
export const EXECUTE_TABS: readonly TreeTab[] = [
  { value: 5, label: '待查对', batchable: true },
  { value: 8, label: '执行中', batchable: true },
  { value: 6, label: '已完成', batchable: true },
]
export const PROCESS_TABS: readonly TreeTab[] = [
  { value: 4, label: '待处理', batchable: true },
  { value: 5, label: '已处理', batchable: true },
  { value: 6, label: '已完成', batchable: true },
]
/** The status choice offered while the finished orders are shown. */
export const FINISHED_CODE = 6
export const statusChoices = [
  { value: 6, label: '已完成' },
  { value: 7, label: '已停止' },
  { value: 99, label: '待退药' },
] as const
export const WAIT_CHECK_CODE = 5
export const EXECUTING_CODE = 8
export const WAIT_PROCESS_CODE = 4

export const tabsOf = (work: WorkTab) => (work === 'process' ? PROCESS_TABS : EXECUTE_TABS)
const firstCode = (work: WorkTab) => Number(tabsOf(work)[0].value)

export function startFilter(executeStatus: number): BatchFilter {
  return { orderMode: 0, orderType: '', approach: '', status: '', executeStatus, orderName: '' }
}

/** What the page calls on each patient's order list. */
export interface OrderListHandle {
  search: () => unknown
  getSelectedRows: () => readonly BatchOrderRow[]
  selectAll: () => void
  clearSelection: () => void
}

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''
const now = () => moment().format('YYYY-MM-DD HH:mm:ss')

export function useBatchExecution() {
  const activeTab = ref<BatchTab>('execute')
  const workTab = ref<WorkTab>('execute')
  const treeTab = ref<number>(firstCode('execute'))
  const filter = reactive<BatchFilter>(startFilter(treeTab.value))
  const current = shallowRef<PatientNode | null>(null)
  const ticked = shallowRef<PatientNode[]>([])
  const counts = ref<Record<string, number>>({})
  const collapsed = ref(false)
  const processing = ref(false)
  const lists = new Map<string, OrderListHandle>()

  const treeTabs = computed(() => tabsOf(workTab.value).map((t) => ({ ...t })))
  const shown = computed<PatientNode[]>(() =>
    ticked.value.length ? ticked.value : current.value ? [current.value] : [],
  )
  const shownKeys = computed(() => new Set(shown.value.map(patientKey)))
  const selectedCount = computed(() =>
    [...shownKeys.value].reduce((sum, key) => sum + (counts.value[key] ?? 0), 0),
  )
  const anySelected = computed(() => selectedCount.value > 0)
  const showStatus = computed(() => filter.executeStatus === FINISHED_CODE)

  /** The order list of a patient card: registered while it is drawn. */
  function bindList(p: PatientNode, handle: OrderListHandle | null) {
    const key = patientKey(p)
    if (handle) lists.set(key, handle)
    else lists.delete(key)
  }
  /** The lists of the patients shown, in their order. */
  const shownLists = () =>
    shown.value.map((p) => lists.get(patientKey(p))).filter((l): l is OrderListHandle => Boolean(l))

  function searchAll() {
    for (const l of shownLists()) void l.search()
  }

  function setCount(p: PatientNode, n: number) {
    counts.value = { ...counts.value, [patientKey(p)]: n }
  }
  function dropHiddenCounts() {
    const keep = shownKeys.value
    counts.value = Object.fromEntries(Object.entries(counts.value).filter(([k]) => keep.has(k)))
  }

  /** Back to the starting filter of the tree's tab; true when anything changed. */
  function resetFilter(): boolean {
    const fresh = startFilter(treeTab.value)
    const changed = (Object.keys(fresh) as (keyof BatchFilter)[]).some((k) => filter[k] !== fresh[k])
    Object.assign(filter, fresh)
    return changed
  }

  function onTreeSelect(p: PatientNode | null) {
    current.value = p
    dropHiddenCounts()
    if (!p || !resetFilter()) return
    // Lists drawn for a newly shown patient load with the fresh filter as they mount; those
    // already drawn load again.
    const drawn = new Set(lists.keys())
    void nextTick(() => {
      for (const person of shown.value)
        if (drawn.has(patientKey(person))) void lists.get(patientKey(person))?.search()
    })
  }

  function onBatchChange(list: PatientNode[]) {
    ticked.value = list
    dropHiddenCounts()
  }

  function onTreeTabChange(tab: number | string) {
    treeTab.value = Number(tab)
    filter.executeStatus = Number(tab)
    if (filter.executeStatus !== FINISHED_CODE) filter.status = ''
    searchAll()
  }

  function changeTab(tab: BatchTab) {
    activeTab.value = tab
    if (tab !== 'execute' && tab !== 'process') return
    if (tab === workTab.value) return
    // The tree is built anew with the tab's codes and chooses its first patient itself.
    workTab.value = tab
    treeTab.value = firstCode(tab)
    current.value = null
    ticked.value = []
    counts.value = {}
    filter.executeStatus = treeTab.value
    filter.status = ''
    filter.orderName = ''
    searchAll()
  }

  const query = () => searchAll()

  function resetQuery() {
    resetFilter()
    searchAll()
  }

  function toggleAll() {
    for (const l of shownLists()) {
      if (anySelected.value) l.clearSelection()
      else l.selectAll()
    }
  }

  /** The executions selected in the lists of the patients shown, each once. */
  function selectedExecuteIds(): (number | string)[] {
    const ids: (number | string)[] = []
    for (const l of shownLists())
      for (const row of l.getSelectedRows())
        if (isSet(row.executeId) && !ids.includes(row.executeId!)) ids.push(row.executeId!)
    return ids
  }

  async function process() {
    if (processing.value) return
    const executeIds = selectedExecuteIds()
    if (executeIds.length === 0) {
      toast.warning('请先选中要处理的医嘱')
      return
    }
    const userId = readLoginUser()?.userId
    processing.value = true
    try {
      const res = await processNursingOrder({
        executeIds,
        processTime: now(),
        processUserId: isSet(userId) ? Number(userId) : '',
      })
      if (!answered(res, '处理失败')) return
      toast.success(`成功处理${executeIds.length}条医嘱`)
      searchAll()
    } catch (err) {
      logRequestError('处理医嘱失败', err)
    } finally {
      processing.value = false
    }
  }

  return {
    activeTab,
    workTab,
    treeTab,
    treeTabs,
    filter,
    current,
    ticked,
    shown,
    collapsed,
    processing,
    selectedCount,
    anySelected,
    showStatus,
    bindList,
    setCount,
    onTreeSelect,
    onBatchChange,
    onTreeTabChange,
    changeTab,
    query,
    resetQuery,
    toggleAll,
    selectedExecuteIds,
    process,
  }
}
