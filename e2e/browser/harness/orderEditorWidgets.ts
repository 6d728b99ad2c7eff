// The order entry editors on their own, as the order panel's bottom bar drives them, against a stay
// of the business server: the search bar, the drug editor and the service editor.
import { computed, defineComponent, h, provide, reactive, ref, type VNode } from 'vue'
import { routeLocationKey, type RouteLocationNormalizedLoaded } from 'vue-router'
import { getDictItems } from '@/shell/api/dict'
import { getPharmacyList } from '@/pharmacy/api/pharmacy'
import StockSearchBar from '@/orders/components/StockSearchBar.vue'
import MedicineEditor from '@/orders/components/MedicineEditor.vue'
import ServiceEditor from '@/orders/components/ServiceEditor.vue'
import { buildCreateOrderPayloads } from '@/orders/utils/orderPayloads'
import { OrderTypeCode } from '@/orders/utils/orderCodes'

type Widget = (p: URLSearchParams) => () => VNode
type Row = Record<string, unknown>

/**
 * ?widget=order-editors&admission=<id>&patient=<id>&inpatientNo=<no>: the bar over both editors on
 * the doctor station; #order-editors-saved counts the saves, #order-editors-pharmacy-type shows the
 * chosen pharmacy's type.
 */
const editorsWidget: Widget = (p) => {
  const Editors = defineComponent({
    setup() {
      provide(
        routeLocationKey,
        reactive({
          path: '/doctor-m/clinical-care',
          meta: { source: 'doctor' },
        }) as unknown as RouteLocationNormalizedLoaded,
      )
      const type = ref<string>(OrderTypeCode.DRUG)
      const pharmacyId = ref<string | number>('')
      const pharmacies = ref<{ id: number; pharmacyName: string; pharmacyType: string }[]>([])
      const dicts = reactive<Record<string, { text: string; value: string }[]>>({ PC: [], TJ: [], DS: [] })
      const saved = ref(0)
      const medicine = ref<{ addMedicine: (row: Row, scan: boolean) => void } | null>(null)
      const service = ref<{ addServiceItem: (row: Row) => void } | null>(null)

      void Promise.all([getPharmacyList({ category: 1 }), getPharmacyList({ category: 2 })]).then(
        ([west, chinese]) => {
          const list = (res: typeof west, kind: string) =>
            (res.code === 200 && Array.isArray(res.result) ? res.result : []).map((r) => ({
              id: Number(r.id),
              pharmacyName: String(r.pharmacyName ?? ''),
              pharmacyType: kind,
            }))
          pharmacies.value = [...list(west, '1'), ...list(chinese, '2')]
          const first =
            pharmacies.value.find((x) => x.pharmacyName === p.get('pharmacy')) ?? pharmacies.value[0]
          pharmacyId.value = first?.id ?? ''
        },
      )
      for (const code of ['PC', 'TJ', 'DS'] as const)
        void getDictItems(code).then((res) => {
          dicts[code] =
            res.code === 200 ? res.result.map((d) => ({ text: String(d.text), value: String(d.value) })) : []
        })

      const pharmacyType = computed(
        () => pharmacies.value.find((x) => x.id === Number(pharmacyId.value))?.pharmacyType ?? '',
      )
      const build = (rows: Row[]) =>
        buildCreateOrderPayloads(rows, {
          admissionId: p.get('admission') ?? '',
          patientId: p.get('patient') ?? '',
          inpatientNo: p.get('inpatientNo') ?? '',
          orderMode: 1,
          orderSubType: null,
          pharmacyId: Number(pharmacyId.value) || null,
        })
      const onSelect = (row: Row, scan: boolean) => {
        if (type.value === OrderTypeCode.SERVICE) service.value?.addServiceItem(row)
        else medicine.value?.addMedicine(row, scan)
      }
      const done = () => saved.value++
      return () =>
        h('div', { id: 'order-editors', style: 'padding: 12px' }, [
          h('output', { id: 'order-editors-saved' }, String(saved.value)),
          h('output', { id: 'order-editors-pharmacy-type' }, pharmacyType.value),
          h(StockSearchBar, {
            type: type.value,
            pharmacyId: pharmacyId.value,
            pharmacyOptions: pharmacies.value,
            'onUpdate:type': (v: string) => (type.value = v),
            'onUpdate:pharmacyId': (v: string | number) => (pharmacyId.value = v),
            onSelect,
          }),
          h(MedicineEditor, {
            ref: medicine,
            pcList: dicts.PC,
            tjList: dicts.TJ,
            dsList: dicts.DS,
            entrustOptions: ['自备药品', '饭后服用'],
            orderFilter: { orderMode: '1' },
            pharmacyType: pharmacyType.value,
            buildCreatePayloadFromRows: build,
            onDrugsSaved: done,
          }),
          h(ServiceEditor, {
            ref: service,
            entrustOptions: ['自备药品'],
            buildCreatePayloadFromRows: build,
            onServiceSaved: done,
          }),
        ])
    },
  })
  return () => h(Editors)
}

export const orderEditorWidgets: Record<string, Widget> = { 'order-editors': editorsWidget }
