// The reads behind the fee tabs. A page of a stay's fee lines (by item or line by line) under the
// filter bar's form, and the three columns of a drill-down with the first rows chosen. A patient
// change empties what is shown before the new answer comes; an answer for a request no longer the
// latest is dropped; a refusal shows the server's message (the page keeps its rows, the drill-down
// is left empty).
import { ref, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { ElMessage } from 'element-plus'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import {
  getFeeGroups,
  getFeePage,
  type FeeGroups,
  type FeePageQuery,
  type FeeRow,
} from '@/inpatient/api/settlement'
import { pageQuery, usePagedList } from '@/shell/composables/usePagedList'
import { requestTickets } from '@/inpatient/utils/ward'

/** A tab of the fee screens. */
export interface FeeTab {
  name: string
  label: string
}

export interface FeeQueryForm {
  orderType: string
  financeType: string
  projectType: string
  keyword: string
}

export const emptyFeeQuery = (): FeeQueryForm => ({
  orderType: '',
  financeType: '',
  projectType: '',
  keyword: '',
})

const isSet = (v: unknown) => v !== undefined && v !== null && v !== ''

/**
 * A page of the stay's fee lines under the applied filter form. A new patient or a new form starts at
 * page 1; the page size is the caller's, kept across the tabs.
 */
export function useFeePage(setup: {
  view: 'item' | 'detail'
  patientId: MaybeRefOrGetter<unknown>
  query: MaybeRefOrGetter<FeeQueryForm>
  pageSize: MaybeRefOrGetter<number>
}) {
  const list = usePagedList<FeeRow, FeePageQuery>(
    getFeePage,
    (page) => ({
      admissionId: toValue(setup.patientId) as string | number,
      view: setup.view,
      ...Object.fromEntries(
        Object.entries(toValue(setup.query)).filter(([, v]) => isSet(typeof v === 'string' ? v.trim() : v)),
      ),
      ...pageQuery(page),
    }),
    '获取费用明细失败',
    { refused: '获取费用明细失败', failed: '获取费用明细失败' },
  )
  const { rows, pagination } = list
  pagination.pageSize = toValue(setup.pageSize)

  /** Without a patient there is nothing to ask: the panel is empty. */
  function search() {
    if (isSet(toValue(setup.patientId))) return list.handleSearch()
    rows.value = []
    pagination.total = 0
  }
  watch(
    () => toValue(setup.patientId),
    () => {
      rows.value = []
      pagination.total = 0
    },
  )
  watch(
    () => [toValue(setup.patientId), { ...toValue(setup.query) }],
    () => void search(),
    { immediate: true, deep: true },
  )
  watch(
    () => toValue(setup.pageSize),
    (size) => size !== pagination.pageSize && void list.handleSizeChange(size),
  )
  return list
}

export function useFeeGroups(setup: { by: 'category' | 'date'; patientId: MaybeRefOrGetter<unknown> }) {
  const empty = (): FeeGroups => ({ first: [], second: [], firstKey: '', secondKey: '', rows: [] })
  const groups = shallowRef<FeeGroups>(empty())
  const loading = ref(false)
  const tickets = requestTickets()

  /** Reads the columns for the chosen keys; the server chooses the first rows where none is given. */
  async function load(first = '', second = '') {
    const id = toValue(setup.patientId)
    const ticket = tickets.take()
    if (!isSet(id)) {
      groups.value = empty()
      loading.value = false
      return
    }
    loading.value = true
    try {
      const res = await getFeeGroups({ admissionId: id as string | number, by: setup.by, first, second })
      if (!tickets.current(ticket)) return
      if (succeeded(res) && res.result) {
        groups.value = { ...empty(), ...res.result }
      } else {
        groups.value = empty()
        ElMessage.error(res?.message || '获取费用汇总失败')
      }
    } catch (err) {
      if (!tickets.current(ticket)) return
      logRequestError('获取费用汇总失败', err)
      groups.value = empty()
      ElMessage.error('获取费用汇总失败')
    } finally {
      if (tickets.current(ticket)) loading.value = false
    }
  }

  /** A choice in the first column clears the second column's choice. */
  const chooseFirst = (key: string) => load(key, '')
  const chooseSecond = (key: string) => load(groups.value.firstKey, key)

  watch(
    () => toValue(setup.patientId),
    () => {
      groups.value = empty()
      void load()
    },
    { immediate: true },
  )
  return { groups, loading, load, chooseFirst, chooseSecond }
}
