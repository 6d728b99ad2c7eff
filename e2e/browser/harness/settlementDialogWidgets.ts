// The settlement dialog's four small dialogs on their own, against the real server, until the
// settlement dialog opens them: each shows what it handed back in an <output>.
import { h, ref, type VNode } from 'vue'
import ChsSettleResultDialog from '@/insurance/components/settlement/ChsSettleResultDialog.vue'
import SettlementPrintDialog from '@/insurance/components/settlement/SettlementPrintDialog.vue'
import PsnCertQueryDialog from '@/insurance/components/settlement/PsnCertQueryDialog.vue'
import DiseasePickerDialog from '@/insurance/components/settlement/DiseasePickerDialog.vue'

type Widget = (p: URLSearchParams) => () => VNode

// A drugstore's settlement as the insurance answers it, with the bill's lines as its goods.
const SETTLED = {
  setl_id: 'S202612160001',
  mdtrt_id: 'M202612160001',
  psn_no: '61000006000000003456',
  psn_name: '赵卫东',
  insuplc_admdvs: '610100',
  med_type: '41',
  setl_time: '2026-12-16 10:20:30',
  medfee_sumamt: '86.50',
  fulamt_ownpay_amt: '6.50',
  fund_pay_sumamt: '40.00',
  acct_pay: '30.00',
  psn_cash_pay: '16.50',
  balc: '120.40',
}

/** ?widget=cw-result[&details=0]: the result view of SETTLED, with or without its fund rows. */
const resultWidget: Widget = (p) => {
  const visible = ref(true)
  const closed = ref(0)
  const setldetail =
    p.get('details') === '0'
      ? undefined
      : [{ fund_pay_type: '310100', fund_pay_type_name: '职工基本医疗保险统筹基金', fund_payamt: '40.00' }]
  return () =>
    h('div', { id: 'cw-result' }, [
      h(ChsSettleResultDialog, {
        visible: visible.value,
        type: 2,
        data: { setlinfo: SETTLED, setldetail },
        onClose: () => {
          visible.value = false
          closed.value += 1
        },
      }),
      h('output', { id: 'result-closed' }, String(closed.value)),
    ])
}

/** ?widget=cw-print: the settlement sheet of SETTLED with one goods line. */
const printWidget: Widget = () => {
  const visible = ref(true)
  return () =>
    h(SettlementPrintDialog, {
      visible: visible.value,
      printData: {
        ...SETTLED,
        operator: { userName: '张收费' },
        children: [
          {
            projectName: '阿莫西林胶囊',
            spec: '0.25g*24粒',
            hisCode: 'XJ01CAA040A001',
            num: 2,
            unit: '盒',
            price: '12.80',
            countPrice: '25.60',
          },
        ],
      },
      onClose: () => (visible.value = false),
    })
}

/** ?widget=cw-cert: the certificate query; #cert-query is what it confirmed. */
const certWidget: Widget = () => {
  const visible = ref(true)
  const confirmed = ref('')
  return () =>
    h('div', { id: 'cw-cert' }, [
      h(PsnCertQueryDialog, {
        visible: visible.value,
        onConfirm: (q: object) => (confirmed.value = JSON.stringify(q)),
        onClose: () => (visible.value = false),
      }),
      h('output', { id: 'cert-query' }, confirmed.value),
    ])
}

/** ?widget=cw-disease[&type=1]: the disease picker; #disease-picked is the row it confirmed. */
const diseaseWidget: Widget = (p) => {
  const visible = ref(true)
  const picked = ref('')
  return () =>
    h('div', { id: 'cw-disease' }, [
      h(DiseasePickerDialog, {
        visible: visible.value,
        type: Number(p.get('type') ?? 2),
        onConfirm: (row: object) => (picked.value = JSON.stringify(row)),
        onClose: () => (visible.value = false),
      }),
      h('output', { id: 'disease-picked' }, picked.value),
      h('output', { id: 'disease-open' }, String(visible.value)),
    ])
}

export const settlementDialogWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'cw-result': resultWidget,
  'cw-print': printWidget,
  'cw-cert': certWidget,
  'cw-disease': diseaseWidget,
}
