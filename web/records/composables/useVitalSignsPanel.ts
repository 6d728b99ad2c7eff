// The temperature records of one stay: the list (paged), and the week's sheet of the two chart
// modes. A chart is not asked twice in a row for the same stay and days, except after a save or a
// delete, which change what the sheet shows.
import { computed, ref, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import {
  deleteTemperatureRecord,
  getDoctorTemperatureChart,
  getNursingTemperatureChart,
  pageDoctorTemperature,
  pageNursingTemperature,
} from '@/orders/api/clinical'
import { confirmDelete, succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import { useTemperatureWeekPager } from '@/records/composables/useTemperatureWeekPager'
import { buildEmptySheet } from '@/records/utils/emptySheet'
import { toSheetData } from '@/records/utils/sheetData'
import { dayOf } from '@/records/utils/sheetDays'
import { toListRow, type VitalListRow } from '@/records/utils/vitalList'
import type { Row } from '@/records/utils/vitalForm'
import type { ChartAnswer, SheetData } from '@/records/types'

export type PanelMode = 'list' | 'view' | 'print'
const PAGE_SIZE = 20

export function useVitalSignsPanel(
  patient: MaybeRefOrGetter<Row | null | undefined>,
  nurse: MaybeRefOrGetter<boolean>,
) {
  const admissionId = computed(() => {
    const p = toValue(patient)
    return p?.admissionId ?? p?.id ?? ''
  })
  const admissionDate = computed(() => toValue(patient)?.admissionDate)
  const pager = useTemperatureWeekPager(admissionDate)
  const mode = ref<PanelMode>('list')
  const rows = ref<VitalListRow[]>([])
  const total = ref(0)
  const pageNum = ref(1)
  const loading = ref(false)
  const sheet = shallowRef<SheetData>(buildEmptySheet(pager.firstDay.value, pager.lastDay.value))
  let asked = ''
  let listTicket = 0
  let chartTicket = 0

  async function loadList(page = pageNum.value) {
    pageNum.value = page
    const id = admissionId.value
    const ticket = ++listTicket
    if (id === '') {
      rows.value = []
      total.value = 0
      return
    }
    loading.value = true
    try {
      const page = toValue(nurse) ? pageNursingTemperature : pageDoctorTemperature
      const res = await page({ admissionId: id, pageNum: pageNum.value, pageSize: PAGE_SIZE })
      if (ticket !== listTicket) return
      const ok = succeeded(res) && res.result
      rows.value = ok ? (res.result.list ?? []).map(toListRow) : []
      total.value = ok ? Number(res.result.total) || 0 : 0
    } catch (err) {
      logRequestError('读取体温记录失败', err)
      if (ticket === listTicket) {
        rows.value = []
        total.value = 0
      }
    } finally {
      if (ticket === listTicket) loading.value = false
    }
  }

  async function loadChart(force = false) {
    const id = admissionId.value
    if (id === '' || mode.value === 'list') return
    const beginDate = pager.firstDay.value || dayOf(admissionDate.value)
    const endDate = pager.lastDay.value
    const key = `${String(id)}|${beginDate}|${endDate}`
    if (!force && key === asked) return
    asked = key
    const ticket = ++chartTicket
    const blank = () => buildEmptySheet(beginDate, endDate)
    try {
      const chart = toValue(nurse) ? getNursingTemperatureChart : getDoctorTemperatureChart
      const res = await chart({ admissionId: id, beginDate, endDate })
      if (ticket !== chartTicket) return
      const answer = succeeded(res) ? (res.result as ChartAnswer | undefined) : undefined
      if (!answer) sheet.value = blank()
      else sheet.value = Array.isArray(answer.days) ? toSheetData(answer) : (answer as unknown as SheetData)
    } catch (err) {
      logRequestError('读取体温单失败', err)
      if (ticket === chartTicket) sheet.value = blank()
    }
  }

  /** After a save or a delete: the list again, and the sheet asked again even for the same days. */
  async function refresh() {
    asked = ''
    await Promise.all([loadList(), loadChart(true)])
  }

  async function remove(row: VitalListRow) {
    const go = await confirmDelete({
      message: '您确认要删除本条记录吗？删除后无法恢复。',
      title: '提示',
      cancelledNote: null,
    })
    if (!go) return
    try {
      const res = await deleteTemperatureRecord(row.id as string)
      if (!succeeded(res)) {
        toast.error(res?.message || '删除失败')
        return
      }
      toast.success('删除成功')
      await refresh()
    } catch (err) {
      logRequestError('删除体温记录失败', err)
      toast.error('删除失败')
    }
  }

  // A new stay or a new mode: the list from page 1, or the week's sheet.
  watch([admissionId, mode], ([, m]) => void (m === 'list' ? loadList(1) : loadChart()), { immediate: true })
  watch([pager.firstDay, pager.lastDay], () => void loadChart())

  return {
    mode,
    rows,
    total,
    pageNum,
    pageSize: PAGE_SIZE,
    loading,
    sheet,
    pager,
    loadList,
    loadChart,
    refresh,
    remove,
  }
}
