// The order panel on its own, as the nursing station will hold it (that page comes later): on a stay
// of the business server, under a route whose source names the station. Buttons stand in for the
// station's toolbar.
import { defineComponent, h, provide, reactive, ref, type VNode } from 'vue'
import { routeLocationKey, type RouteLocationNormalizedLoaded } from 'vue-router'
import { getNursingStationDetail } from '@/orders/api/clinical'
import OrderPanel from '@/orders/components/OrderPanel.vue'

type Widget = (p: URLSearchParams) => () => VNode
type Row = Record<string, unknown>

interface PanelApi {
  handleSubmitClick: () => void
  handleStopClick: () => void
  handleCheckClick: () => void
  refreshOrderList: () => Promise<void>
}

/**
 * ?widget=order-panel&id=<admission>&source=<nurse|doctor>: the panel on the stay; #order-panel-check,
 * -submit, -stop and -refresh call its operations.
 */
const panelWidget: Widget = (p) => {
  const source = p.get('source') ?? 'nurse'
  const Panel = defineComponent({
    setup() {
      const route = reactive({ path: '/', meta: { source } })
      provide(routeLocationKey, route as unknown as RouteLocationNormalizedLoaded)
      const detail = ref<Row | null>(null)
      const panel = ref<PanelApi | null>(null)
      const id = p.get('id') ?? ''
      void getNursingStationDetail(id).then((res) => {
        detail.value = res.code === 200 ? { ...res.result, id, admissionId: id } : null
      })
      const button = (name: string, call: () => unknown) =>
        h('button', { id: `order-panel-${name}`, onClick: () => void call() }, name)
      return () =>
        h('div', [
          button('check', () => panel.value?.handleCheckClick()),
          button('submit', () => panel.value?.handleSubmitClick()),
          button('stop', () => panel.value?.handleStopClick()),
          button('refresh', () => panel.value?.refreshOrderList()),
          detail.value
            ? h(OrderPanel, {
                ref: panel,
                patientDetail: detail.value,
                roleKey: source === 'nurse' ? 'nurse' : '',
              })
            : h('span', { class: 'order-panel-loading' }),
        ])
    },
  })
  return () => h('div', { id: 'order-panel', style: 'height: 100vh; overflow: auto' }, [h(Panel)])
}

export const orderPanelWidgets: Record<string, Widget> = { 'order-panel': panelWidget }
