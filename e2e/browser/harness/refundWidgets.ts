// The refund dialog on its own, on a bill of the real server, until the charging page opens it.
import { h, ref, type VNode } from 'vue'
import { getChargeInfo } from '@/front-desk/api/charge'
import type { ChargeBill, ChargeItem } from '@/front-desk/types'
import { linesWithWholeQuantity } from '@/front-desk/utils/chargeBill'
import ChargeRefundDialog from '@/front-desk/components/refund/ChargeRefundDialog.vue'

type Widget = (p: URLSearchParams) => () => VNode

/**
 * ?widget=rw-refund&id=<bill>: the dialog opened on the bill's lines; #refund-open reopens it with
 * the bill read again, #refund-closed counts the closings and #refund-done the refunds booked.
 */
const refundWidget: Widget = (p) => {
  const visible = ref(false)
  const bill = ref<ChargeBill | null>(null)
  const closed = ref(0)
  const done = ref(0)
  async function load() {
    const res = await getChargeInfo({ id: p.get('id') ?? '' })
    bill.value = res.code === 200 ? res.result : null
    visible.value = bill.value !== null
  }
  void load()
  // As the charging page hands them: the desk's herbs at their whole quantity.
  const items = (): ChargeItem[] => linesWithWholeQuantity(bill.value?.chargeGroups ?? [])
  return () =>
    h('div', { id: 'rw-refund' }, [
      h('button', { id: 'refund-open', onClick: () => void load() }, 'open'),
      h(ChargeRefundDialog, {
        visible: visible.value,
        data: items(),
        charge: bill.value ?? {},
        recordData: { userName: String(bill.value?.registration?.patient?.name ?? '') },
        onClose: () => {
          visible.value = false
          closed.value += 1
        },
        onRefunded: () => (done.value += 1),
      }),
      h('output', { id: 'refund-closed' }, String(closed.value)),
      h('output', { id: 'refund-done' }, String(done.value)),
    ])
}

export const refundWidgets: Record<string, Widget> = { 'rw-refund': refundWidget }
