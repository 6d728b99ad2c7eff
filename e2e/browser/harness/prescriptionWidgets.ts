// The four prescription blocks on their own, each over the real stock of the logged-in institution:
// ?widget=west-pres | infusion-pres | ch-pres | extreat-pres. The frequency list is the interval in
// hours the quantity rule reads; the pharmacies are the institution's. #pres-events lists what the
// block emitted and #pres-lines the lines it holds, so a test can read them.
import { h, reactive, ref, type Component, type VNode } from 'vue'
import WestPres from '@/outpatient/components/prescriptions/WestPres.vue'
import InfusionPres from '@/outpatient/components/prescriptions/InfusionPres.vue'
import ChPres from '@/outpatient/components/prescriptions/ChPres.vue'
import ExTreatPres from '@/outpatient/components/prescriptions/ExTreatPres.vue'
import { getPharmacyList } from '@/pharmacy/api/pharmacy'
import type { BlockState, DictOption, PharmacyOption } from '@/outpatient/types'

const PC: DictOption[] = [
  { text: '1次/日(qd)', value: '24' },
  { text: '2次/日(bid)', value: '12' },
  { text: '3次/日(tid)', value: '8' },
]
const TJ: DictOption[] = [
  { text: '口服', value: '1' },
  { text: '静滴(ivgtt)', value: '2' },
]
const CFLX: DictOption[] = [
  { text: '普通', value: '1' },
  { text: '急诊', value: '2' },
]

function block(component: Component, category: number, extra: Record<string, unknown>) {
  return () => {
    const pharmacies = ref<PharmacyOption[] | null>(null)
    const events = ref<string[]>([])
    // What the block holds now: this page owns it, as the doctor station's blocks do.
    const shown = reactive<BlockState>({})
    void getPharmacyList({ category }).then((res) => {
      pharmacies.value = res.code === 200 && Array.isArray(res.result) ? (res.result as PharmacyOption[]) : []
    })
    return (): VNode =>
      h('div', { id: 'pres' }, [
        pharmacies.value === null
          ? h('span', 'loading')
          : h(component, {
              state: shown,
              pharmacyList: pharmacies.value,
              pcList: PC,
              tjList: TJ,
              cflxList: CFLX,
              ...extra,
              onDeletePro: () => events.value.push('deletePro'),
              onDeleteItem: (p: unknown) => events.value.push(`deleteItem ${JSON.stringify(p)}`),
            }),
        h('output', { id: 'pres-events' }, JSON.stringify(events.value)),
        h('output', { id: 'pres-lines' }, JSON.stringify(shown.tableData ?? [])),
      ])
  }
}

export const prescriptionWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'west-pres': block(WestPres, 1, {}),
  'infusion-pres': block(InfusionPres, 1, {}),
  'ch-pres': block(ChPres, 2, {
    zfList: [{ text: '先煎', value: '1' }],
    jfList: [{ text: '水煎', value: '1' }],
  }),
  'extreat-pres': block(ExTreatPres, 1, {}),
}
