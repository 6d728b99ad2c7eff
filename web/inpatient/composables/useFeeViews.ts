// The reads behind the fee tabs. A page of a stay's fee lines (by item or line by line) under the
// filter bar's form, and the three columns of a drill-down with the first rows chosen. A patient
// change empties what is shown before the new answer comes; an answer for a request no longer the
// latest is dropped; a failure shows the server's message and leaves the panel empty.
import { ref, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { ElMessage } from 'element-plus'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import { getFeeGroups, getFeePage, type FeeGroups, type FeeRow } from '@/inpatient/api/settlement'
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

export function useFeePage(setup: {
  view: 'item' | 'detail'
  patientId: MaybeRefOrGetter<unknown>
  query: MaybeRefOrGetter<FeeQueryForm>
  pageNum: MaybeRefOrGetter<number>
  pageSize: MaybeRefOrGetter<number>
}) {
  const rows = shallowRef<FeeRow[]>([])
  const total = ref(0)
  const loading = ref(false)
  const tickets = requestTickets()

  async function load() {
    const id = toValue(setup.patientId)
    const ticket = tickets.take()
    if (!isSet(id)) {
      rows.value = []
      total.value = 0
      loading.value = false
      return
    }
    const q = toValue(setup.query)
    loading.value = true
    try {
      const res = await getFeePage({
        admissionId: id as string | number,
        view: setup.view,
        ...Object.fromEntries(
          Object.entries(q).filter(([, v]) => isSet(typeof v === 'string' ? v.trim() : v)),
        ),
        pageNum: toValue(setup.pageNum),
        pageSize: toValue(setup.pageSize),
      })
      if (!tickets.current(ticket)) return
      if (succeeded(res)) {
        rows.value = res.result?.list ?? []
        total.value = res.result?.total ?? 0
      } else {
        rows.value = []
        total.value = 0
        ElMessage.error(res?.message || '获取费用明细失败')
      }
    } catch (err) {
      if (!tickets.current(ticket)) return
      logRequestError('获取费用明细失败', err)
      rows.value = []
      total.value = 0
      ElMessage.error('获取费用明细失败')
    } finally {
      if (tickets.current(ticket)) loading.value = false
    }
  }

  watch(
    () => toValue(setup.patientId),
    () => {
      rows.value = []
      total.value = 0
    },
  )
  watch(
    () => [
      toValue(setup.patientId),
      { ...toValue(setup.query) },
      toValue(setup.pageNum),
      toValue(setup.pageSize),
    ],
    () => void load(),
    { immediate: true, deep: true },
  )
  return { rows, total, loading, load }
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
