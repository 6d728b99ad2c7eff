// The patient information panel on its own, editable, on a stay of the business server, until the
// nursing station holds it.
import { defineComponent, h, provide, reactive, ref, type VNode } from 'vue'
import { routeLocationKey, type RouteLocationNormalizedLoaded } from 'vue-router'
import { getNursingStationDetail } from '@/orders/api/clinical'
import CarePanel from '@/ward/components/CarePanel.vue'
import PatientInfoPanel from '@/ward/components/PatientInfoPanel.vue'

type Widget = (p: URLSearchParams) => () => VNode
type Row = Record<string, unknown>

/**
 * ?widget=ward-info&id=<admission>: the panel on the stay's detail, its bed records as the bed
 * history; #ward-info-valid shows the vital-sign check after #ward-info-check is clicked.
 */
const infoWidget: Widget = (p) => {
  const detail = ref<Row | null>(null)
  const valid = ref('')
  const panel = ref<{ validateVitalSigns: () => Promise<boolean> } | null>(null)
  void getNursingStationDetail(p.get('id') ?? '').then((res) => {
    detail.value = res.code === 200 ? { ...res.result, id: p.get('id') } : null
  })
  const beds = () => {
    const list = detail.value?.inpatientBedRecordModelList
    const text = (v: unknown) => (typeof v === 'string' || typeof v === 'number' ? String(v) : '')
    return (Array.isArray(list) ? (list as Row[]) : []).map((b) => ({
      building: text(b.building),
      floor: text(b.floor),
      dept: text(b.deptName),
      ward: text(b.wardName),
      room: text(b.roomNo),
      bed: text(b.bedNo),
      desc: text(b.desc),
      changeTime: text(b.createdAt) || text(b.changeTime),
      operator: text(b.createdName),
      isCurrent: b.isCurrent,
    }))
  }
  return () =>
    h('div', { id: 'ward-info' }, [
      h(
        'button',
        {
          id: 'ward-info-check',
          onClick: () => void panel.value?.validateVitalSigns().then((v) => (valid.value = String(v))),
        },
        'check',
      ),
      h('output', { id: 'ward-info-valid' }, valid.value),
      detail.value
        ? h(PatientInfoPanel, { ref: panel, patientDetail: detail.value, bedHistoryList: beds() })
        : h('span', { class: 'ward-info-loading' }),
    ])
}

/**
 * ?widget=ward-frame&path=<route path>&source=<nurse|doctor|settlement>: the ward frame as the
 * station on that route shows it (the harness has no router: the route the frame reads is given).
 * Each tab shows its name, and the info tab its lock: #ward-frame-readonly.
 */
const frameWidget: Widget = (p) => {
  const Frame = defineComponent({
    setup() {
      const route = reactive({ path: p.get('path') ?? '/', meta: { source: p.get('source') ?? '' } })
      provide(routeLocationKey, route as unknown as RouteLocationNormalizedLoaded)
      const slot = (name: string) => () => h('div', { class: 'ward-frame-tab' }, name)
      return () =>
        h(CarePanel, null, {
          orders: slot('orders'),
          diagnosis: slot('diagnosis'),
          records: slot('records'),
          nursing: slot('nursing'),
          temperature: slot('temperature'),
          fee: slot('fee'),
          info: ({ readonly }: { readonly: boolean }) =>
            h('output', { id: 'ward-frame-readonly' }, String(readonly)),
        })
    },
  })
  return () => h('div', { id: 'ward-frame', style: 'height: 100vh' }, [h(Frame)])
}

export const patientInfoWidgets: Record<string, Widget> = {
  'ward-info': infoWidget,
  'ward-frame': frameWidget,
}
