// The insurance settlement dialog on its own for the browser tests.
// ?widget=settlement&chargeId=…&type=1|2: the settlement dialog on a bill of the business server,
// with the data the charging page hands it (the saved groups' lines with price, amount and usage).
import { h, ref, type VNode } from 'vue'
import { request } from '@/shell/api/client'
import ChsSettlementDialog from '@/insurance/components/ChsSettlementDialog.vue'

type Row = Record<string, unknown>

async function settlementData(chargeId: string): Promise<Row | null> {
  const res = await request<Row>({
    url: '/charge-api/v1/charge/info',
    method: 'get',
    params: { id: chargeId },
  })
  if (res.code !== 200 || !res.result) return null
  const bill = res.result
  const groups = Array.isArray(bill.chargeGroups) ? (bill.chargeGroups as Row[]) : []
  const children = groups.flatMap((g) =>
    (Array.isArray(g.projectList) ? (g.projectList as Row[]) : []).map((l) => ({
      ...l,
      chargeId: bill.id,
      rxno: bill.code,
      projectPrice: l.price,
      projectCount: l.countPrice,
      usageInfo: g.usageInfo,
    })),
  )
  return {
    ...bill,
    id: bill.id,
    chargeId: bill.id,
    code: bill.code,
    ipt_otp_no: bill.code,
    orderPrice: bill.totalPrice,
    children,
  }
}

function settlementWidget(p: URLSearchParams): () => VNode {
  const data = ref<Row | null>(null)
  const visible = ref(true)
  const closed = ref(0)
  void settlementData(p.get('chargeId') ?? '').then((d) => (data.value = d))
  return () =>
    h('div', { id: 'settlement', 'data-closed': closed.value }, [
      data.value
        ? h(ChsSettlementDialog, {
            visible: visible.value,
            type: Number(p.get('type') ?? '1'),
            data: data.value,
            onClose: () => {
              visible.value = false
              closed.value++
            },
          })
        : h('span', { class: 'settlement-loading' }),
    ])
}

export const insuranceSettlementWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  settlement: settlementWidget,
}
