// The orders of one patient on the batch execution page. An empty or failed answer shows no rows
// at all: nothing the server did not list may be offered for processing.
import { ref, shallowRef, toValue, type MaybeRefOrGetter } from 'vue'
import { pageDoctorOrderList } from '@/orders/api/clinical'
import {
  batchOrderRows,
  EMPTY_TEXT,
  FAILED_TEXT,
  orderListQuery,
  type BatchFilter,
  type BatchOrderRow,
  type OrderListPatient,
} from '@/orders/utils/batchOrders'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'

export function useOrderList(
  patient: MaybeRefOrGetter<OrderListPatient>,
  filter: MaybeRefOrGetter<BatchFilter>,
) {
  const rows = shallowRef<BatchOrderRow[]>([])
  const loading = ref(false)
  const emptyText = ref(EMPTY_TEXT)
  let counter = 0

  /** Loads the list; resolves with whether the rows are the answer's. */
  async function load(): Promise<boolean> {
    const ticket = ++counter
    loading.value = true
    try {
      const res = await pageDoctorOrderList(orderListQuery(toValue(patient), toValue(filter)))
      if (ticket !== counter) return false
      if (succeeded(res)) {
        rows.value = batchOrderRows(res.result)
        emptyText.value = EMPTY_TEXT
        return true
      }
      rows.value = []
      emptyText.value = FAILED_TEXT
      console.error(FAILED_TEXT, res?.message)
    } catch (err) {
      if (ticket !== counter) return false
      rows.value = []
      emptyText.value = FAILED_TEXT
      logRequestError(FAILED_TEXT, err)
    } finally {
      if (ticket === counter) loading.value = false
    }
    return false
  }

  const dispose = () => {
    counter++
  }

  return { rows, loading, emptyText, load, dispose }
}
