// The nurse's check dialog and the execution record on their own, on a stay of the business server,
// until the order panel opens them.
import { h, ref, type VNode } from 'vue'
import { getNursingStationDetail, pageNursingOrderList } from '@/orders/api/clinical'
import { normalizeOrderList, toRecordList } from '@/orders/utils/orderRows'
import CheckOrderDialog from '@/orders/components/CheckOrderDialog.vue'
import RecordDialog from '@/orders/components/RecordDialog.vue'
import type { OrderRow } from '@/orders/types'

type Widget = (p: URLSearchParams) => () => VNode
type Row = Record<string, unknown>

function stayDetail(id: string) {
  const detail = ref<Row | null>(null)
  void getNursingStationDetail(id).then((res) => {
    detail.value = res.code === 200 ? { ...res.result, id } : null
  })
  return detail
}

/**
 * ?widget=order-check&id=<admission>: the check dialog open on the stay; #order-check-events lists
 * the events it sent, one name a line.
 */
const checkWidget: Widget = (p) => {
  const detail = stayDetail(p.get('id') ?? '')
  const events = ref<string[]>([])
  const note = (name: string) => () => (events.value = [...events.value, name])
  return () =>
    h('div', { id: 'order-check' }, [
      h('pre', { id: 'order-check-events' }, events.value.join('\n')),
      detail.value
        ? h(CheckOrderDialog, {
            visible: true,
            patientDetail: detail.value,
            yzflList: [{ text: '西医', value: 1 }],
            onConfirm: note('confirm'),
            onReject: note('reject'),
            'onProcess-success': note('process-success'),
          })
        : h('span', { class: 'order-check-loading' }),
    ])
}

/** ?widget=order-record&id=<admission>&order=<order id>: the record of one order of the stay. */
const recordWidget: Widget = (p) => {
  const id = p.get('id') ?? ''
  const detail = stayDetail(id)
  const order = ref<OrderRow | null>(null)
  void pageNursingOrderList({ admissionId: Number(id), pageNum: 1, pageSize: 1000 }).then((res) => {
    const rows = res.code === 200 ? normalizeOrderList(toRecordList(res.result)) : []
    order.value = rows.find((r) => String(r.id) === p.get('order')) ?? null
  })
  return () =>
    h('div', { id: 'order-record' }, [
      detail.value && order.value
        ? h(RecordDialog, { visible: true, rowData: order.value, patientDetail: detail.value })
        : h('span', { class: 'order-record-loading' }),
    ])
}

export const orderCheckWidgets: Record<string, Widget> = {
  'order-check': checkWidget,
  'order-record': recordWidget,
}
