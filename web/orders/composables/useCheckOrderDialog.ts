// The nurse's check dialog: the orders waiting for a check, the day's executions waiting to be
// processed and those processed, with the check, the single rejection and the processing.
//
// Loads are numbered: an answer is applied only when it belongs to the last query made and to the
// admission still shown, so a slow answer for an older filter, tab or patient never replaces the
// rows the nurse is about to act on.
import { computed, ref, shallowRef } from 'vue'
import { ElMessage } from 'element-plus'
import moment from 'moment'
import { pageExecutionOrderList, processNursingOrder, verifyNursingOrder } from '@/orders/api/clinical'
import { checkTabStatusField, OrderStatus } from '@/orders/utils/orderCodes'
import { normalizeOrderList, toRecordList } from '@/orders/utils/orderRows'
import {
  financeTypeOptionsOf,
  rootsOfType,
  type ProjectClassItem,
} from '@/orders/utils/useProjectClassifyFilter'
import { initialActionTime, type OrderActionPayload } from '@/orders/utils/orderAction'
import { DAY_FORMAT } from '@/shell/composables/useDateNavigator'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { OrderRow } from '@/orders/types'

export type CheckTab = 'check' | 'process' | 'processed' | 'stopped'

/** The tabs offered as buttons; the stopped view exists without a button. */
export const CHECK_TABS: readonly { name: CheckTab; label: string }[] = [
  { name: 'check', label: '待核对' },
  { name: 'process', label: '待处理' },
  { name: 'processed', label: '已处理' },
]

export const CHECK_TAB_TITLES: Readonly<Record<CheckTab, string>> = {
  check: '医嘱核对',
  process: '医嘱处理',
  processed: '已处理医嘱',
  stopped: '医嘱停止',
}

/** The status each tab asks the execution list for. */
export const CHECK_TAB_STATUS: Readonly<Record<CheckTab, number>> = {
  check: OrderStatus.WAIT_CHECK,
  process: OrderStatus.WAIT_PROCESS,
  processed: OrderStatus.PROCESSED,
  stopped: OrderStatus.STOPPED,
}

/** One query fetches this many rows; a longer list is cut and the nurse told to narrow it. */
export const CHECK_PAGE_SIZE = 1000

export interface CheckOrderFilter {
  orderMode: string
  orderSubType: string
  orderType: string
  financeType: string
  orderName: string
}

export const emptyCheckFilter = (): CheckOrderFilter => ({
  orderMode: '0',
  orderSubType: '0',
  orderType: '',
  financeType: '',
  orderName: '',
})

/** What the action dialog hands over (the fields this dialog reads). */
export type ActionAnswer = Pick<OrderActionPayload, 'orderIds' | 'submitTime'> &
  Partial<Pick<OrderActionPayload, 'doctorId' | 'doctorName' | 'remark'>>

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

/** A filter value as the server reads it: digits as a number, anything else as it is. */
const codeOf = (v: string): number | string => (/^\d+$/.test(v.trim()) ? Number(v) : v)

/** A positive admission id, else null. */
export function admissionIdOf(value: unknown): number | null {
  const n = Number(value)
  return isSet(value) && Number.isInteger(n) && n > 0 ? n : null
}

/**
 * The group key of a row here: its group number (a list is joined by ","), split at commas, "、"
 * and blanks, trimmed, empties dropped, joined by "|". Rows with one key form one group.
 */
export function checkGroupKey(row: { groupNo?: unknown }): string {
  const raw = Array.isArray(row.groupNo) ? row.groupNo.join(',') : row.groupNo
  if (!isSet(raw) || (typeof raw !== 'string' && typeof raw !== 'number')) return ''
  return String(raw)
    .split(/[,，、\s]+/)
    .map((part) => part.trim())
    .filter(Boolean)
    .join('|')
}

/**
 * The finance classes offered for a type, by name (the dialog filters by the class name): those of
 * the shared class filter, each name once.
 */
export function checkFinanceOptions(
  tree: readonly ProjectClassItem[] | null | undefined,
  orderType: string,
): { value: string; label: string }[] {
  const names = new Set<string>()
  for (const option of financeTypeOptionsOf(rootsOfType(tree ?? [], orderType))) {
    const name = option.label.trim()
    if (name) names.add(name)
  }
  return [...names].map((name) => ({ value: name, label: name }))
}

/** The execution list query of a tab. The check tab sends a day only while the day box is ticked. */
export function buildCheckQuery(
  admissionId: number,
  tab: CheckTab,
  filter: CheckOrderFilter,
  day: string,
  dayTicked: boolean,
): Parameters<typeof pageExecutionOrderList>[0] {
  const query: Parameters<typeof pageExecutionOrderList>[0] = {
    admissionId,
    status: CHECK_TAB_STATUS[tab],
    pageNum: 1,
    pageSize: CHECK_PAGE_SIZE,
  }
  if (filter.orderMode && filter.orderMode !== '0') query.orderMode = codeOf(filter.orderMode)
  if (filter.orderSubType && filter.orderSubType !== '0') query.orderSubType = codeOf(filter.orderSubType)
  if (filter.orderType) query.orderType = codeOf(filter.orderType)
  if (filter.financeType) query.financeType = filter.financeType
  const name = (filter.orderName ?? '').trim()
  if (name) query.orderName = name
  if (tab === 'process' || tab === 'processed' || dayTicked) query.executeDate = day
  return query
}

/** The warning when the server holds more rows than one query shows; null when all are shown. */
export function truncationWarning(total: unknown, shown: number): string | null {
  const n = Number(total)
  return Number.isFinite(n) && n > shown ? `共 ${n} 条医嘱，仅展示前 ${shown} 条，请缩小筛选范围` : null
}

/** The outcome of a round of checks. */
export function checkResultMessage(
  ok: number,
  failed: number,
): { type: 'success' | 'warning'; text: string } {
  return failed === 0
    ? { type: 'success', text: `核对通过成功，共 ${ok} 条` }
    : { type: 'warning', text: `核对通过完成，成功 ${ok} 条，失败 ${failed} 条` }
}

const today = () => moment().format(DAY_FORMAT)

const errorText = (err: unknown, fallback: string) =>
  err instanceof Error && err.message ? err.message : fallback

export interface CheckDialogEvents {
  reject: (payload: { orderId: number | string; reason: string }) => void
  processSuccess: () => void
  check: (answer: ActionAnswer) => void
  confirm: () => void
}

export function useCheckOrderDialog(admission: () => unknown, events: CheckDialogEvents) {
  const tab = ref<CheckTab>('check')
  const filter = ref<CheckOrderFilter>(emptyCheckFilter())
  const applied = ref<CheckOrderFilter>(emptyCheckFilter())
  const day = ref(today())
  const dayTicked = ref(false)
  // Deep, like the table's own copy: the group lookups then meet the very row objects the table
  // hands to its cells and its span method.
  const rows = ref<OrderRow[]>([])
  const selection = shallowRef<OrderRow[]>([])
  const loading = ref(false)

  const title = computed(() => CHECK_TAB_TITLES[tab.value])
  const statusField = computed(() => checkTabStatusField[tab.value])

  // The action dialog (check or process) and the reason dialog of one rejection.
  const action = ref<{ visible: boolean; type: 'check' | 'process'; rows: OrderRow[] }>({
    visible: false,
    type: 'check',
    rows: [],
  })
  const rejectRow = shallowRef<OrderRow | null>(null)
  const rejectVisible = ref(false)

  let ticket = 0

  async function load(): Promise<void> {
    const id = admissionIdOf(admission())
    const mine = ++ticket
    if (id === null) {
      ElMessage.warning('患者ID无效，请先选择患者')
      rows.value = []
      loading.value = false
      return
    }
    applied.value = { ...filter.value }
    const query = buildCheckQuery(id, tab.value, applied.value, day.value, dayTicked.value)
    loading.value = true
    try {
      const res = await pageExecutionOrderList(query)
      if (mine !== ticket || admissionIdOf(admission()) !== id) return
      if (succeeded(res)) {
        rows.value = normalizeOrderList(toRecordList(res.result))
        const result = res.result as { total?: unknown } | null
        const warning = truncationWarning(
          result && !Array.isArray(result) ? result.total : 0,
          rows.value.length,
        )
        if (warning) ElMessage.warning(warning)
      } else {
        ElMessage.error(res?.message || '医嘱列表获取失败')
      }
    } catch (err) {
      if (mine !== ticket) return
      logRequestError('[CheckOrderDialog] 获取医嘱列表失败:', err)
      ElMessage.error(errorText(err, '医嘱列表获取失败，请重试'))
    } finally {
      if (mine === ticket) loading.value = false
    }
  }

  function resetFilters() {
    filter.value = emptyCheckFilter()
    applied.value = emptyCheckFilter()
  }

  /** The dialog opens on the check tab with empty filters. */
  function open() {
    tab.value = 'check'
    dayTicked.value = false
    resetFilters()
    selection.value = []
    return load()
  }

  function switchTab(next: CheckTab) {
    tab.value = next
    dayTicked.value = false
    if (next === 'process' || next === 'processed') day.value = today()
    selection.value = []
    return load()
  }

  function reset() {
    resetFilters()
    return load()
  }

  /** Closes both sub-dialogs and forgets any answer on its way (the dialog was closed). */
  function close() {
    ticket++
    loading.value = false
    action.value = { ...action.value, visible: false }
    rejectVisible.value = false
  }

  // ---- Checking ----

  function startCheck() {
    if (!selection.value.length) {
      ElMessage.warning('请先选择要核对的医嘱')
      return
    }
    action.value = { visible: true, type: 'check', rows: [...selection.value] }
  }

  async function verifyAll(answer: ActionAnswer) {
    const ids = answer.orderIds.filter(isSet)
    if (!ids.length) {
      ElMessage.warning('没有需要核对的医嘱')
      return
    }
    events.check(answer)
    let ok = 0
    let failed = 0
    try {
      // One after the other: the server moves each order on its own and answers for each.
      for (const id of ids) {
        const res = await verifyNursingOrder({ id, passed: true })
        if (succeeded(res)) ok++
        else failed++
      }
      const message = checkResultMessage(ok, failed)
      ElMessage[message.type](message.text)
    } catch (err) {
      logRequestError('[CheckOrderDialog] 核对通过失败:', err)
      ElMessage.error('核对通过失败，请重试')
    }
    selection.value = []
    action.value = { ...action.value, visible: false }
    if (ok > 0) events.confirm()
    await load()
  }

  // ---- Processing ----

  function startProcess() {
    if (!selection.value.length) {
      ElMessage.warning('请先选择要处理的医嘱')
      return
    }
    action.value = { visible: true, type: 'process', rows: [...selection.value] }
  }

  async function processAll(answer: ActionAnswer) {
    const ids = answer.orderIds.filter(isSet)
    if (!ids.length) {
      ElMessage.warning('暂无可处理的医嘱')
      return
    }
    // The nurse named here is checked by the server against the ward's staff; the act itself is
    // filed under the logged-in user.
    const processUserId = Number(answer.doctorId)
    if (!isSet(answer.doctorId) || !Number.isInteger(processUserId) || processUserId <= 0) {
      ElMessage.warning('请选择处理护士')
      return
    }
    try {
      const res = await processNursingOrder({
        executeIds: ids,
        processTime: answer.submitTime || initialActionTime('process', day.value),
        processUserId,
      })
      if (!succeeded(res)) {
        ElMessage.error(res?.message || '处理失败')
        return
      }
      ElMessage.success(`处理成功，共 ${ids.length} 条`)
      selection.value = []
      action.value = { ...action.value, visible: false }
      await load()
      events.processSuccess()
    } catch (err) {
      logRequestError('[CheckOrderDialog] 处理失败:', err)
      ElMessage.error('处理失败，请重试')
    }
  }

  /** The action dialog's answer, by the type it was opened with. */
  function onActionConfirm(answer: ActionAnswer) {
    return action.value.type === 'process' ? processAll(answer) : verifyAll(answer)
  }

  // ---- Rejecting one order ----

  function openReject(row: OrderRow) {
    rejectRow.value = row
    rejectVisible.value = true
  }

  async function confirmReject(reason: string) {
    const row = rejectRow.value
    if (!row || !isSet(row.id)) return
    const orderId = row.id!
    try {
      const res = await verifyNursingOrder({ id: orderId, passed: false, remark: reason })
      if (!succeeded(res)) {
        ElMessage.error(res?.message || '驳回失败')
        return
      }
      ElMessage.success('驳回成功')
      events.reject({ orderId, reason })
      rejectVisible.value = false
      rejectRow.value = null
      await load()
    } catch (err) {
      logRequestError('[CheckOrderDialog] 驳回失败:', err)
      ElMessage.error('驳回失败，请重试')
    }
  }

  return {
    tab,
    filter,
    applied,
    day,
    dayTicked,
    rows,
    selection,
    loading,
    title,
    statusField,
    action,
    rejectRow,
    rejectVisible,
    load,
    open,
    close,
    switchTab,
    reset,
    startCheck,
    startProcess,
    onActionConfirm,
    openReject,
    confirmReject,
  }
}
