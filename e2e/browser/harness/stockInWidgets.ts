// The stock-in dialogs of a purchase order on their own, against the real server, until the purchase
// list page that opens them exists. Each shows in an <output> how often it reported a booking.
import { h, ref, type Component, type VNode } from 'vue'
import StockInAcceptanceDialog from '@/stock/components/acceptance/StockInAcceptanceDialog.vue'
import WarehouseStockInDialog from '@/stock/components/acceptance/WarehouseStockInDialog.vue'
import TraceCodeDetail from '@/stock/components/TraceCodeDetail.vue'

/** ?widget=lw1-acceptance&order=ID (pharmacy) or lw1-warehouse&order=ID: the dialog, opened. */
function stockInWidget(dialog: Component) {
  return (p: URLSearchParams) => {
    const visible = ref(true)
    const booked = ref(0)
    const data = { id: p.get('order') ?? '' }
    return () =>
      h('div', { id: 'lw1-stock-in' }, [
        h('button', { id: 'stock-in-open', onClick: () => (visible.value = true) }, 'open'),
        h(dialog, {
          visible: visible.value,
          data,
          'onUpdate:visible': (v: boolean) => (visible.value = v),
          onSuccess: () => (booked.value += 1),
        }),
        h('output', { id: 'stock-in-booked', 'data-open': String(visible.value) }, String(booked.value)),
      ])
  }
}

/** ?widget=lw1-trace-detail&line=ID or &projectId=&batchNo=: the read-only code list, opened. */
function traceDetailWidget(p: URLSearchParams) {
  const visible = ref(true)
  const data = { projectId: p.get('projectId') ?? undefined, batchNo: p.get('batchNo') ?? undefined }
  return () =>
    h(TraceCodeDetail, {
      visible: visible.value,
      data,
      purchaseOrderDetailsId: p.get('line'),
      onClose: () => (visible.value = false),
    })
}

export const stockInWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'lw1-acceptance': stockInWidget(StockInAcceptanceDialog),
  'lw1-warehouse': stockInWidget(WarehouseStockInDialog),
  'lw1-trace-detail': traceDetailWidget,
}
