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
import { pageQuery, usePagedList, type PageQuery } from '@/shell/composables/usePagedList'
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
  const sheet = shallowRef<SheetData>(buildEmptySheet(pager.firstDay.value, pager.lastDay.value))
  let asked = ''
  let chartTicket = 0

  // The list beside the chart says nothing of a refusal or a failed request: it is left empty, as it
  // is without a stay (nothing is asked then, and an answer for the stay before is dropped).
  const empty = { code: 200, message: '', result: { list: [], total: 0 } }
  const list = usePagedList<VitalListRow, PageQuery>(
    async (page) => {
      if (admissionId.value === '') return empty as never
      try {
        const read = toValue(nurse) ? pageNursingTemperature : pageDoctorTemperature
        const res = await read({ admissionId: admissionId.value, ...page })
        if (!succeeded(res) || !res.result) return empty as never
        return { ...res, result: { ...res.result, list: (res.result.list ?? []).map(toListRow) } } as never
      } catch (err) {
        logRequestError('读取体温记录失败', err)
        return empty as never
      }
    },
    pageQuery,
    '读取体温记录失败',
  )
  const { rows, loading, pagination } = list
  pagination.pageSize = PAGE_SIZE

  /** The page asked, the current one unless given. */
  const loadList = (page = pagination.currentPage) => list.handleCurrentChange(page)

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
    pagination,
    loading,
    sheet,
    pager,
    loadList,
    loadChart,
    refresh,
    remove,
  }
}
