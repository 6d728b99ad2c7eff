// The purchase order editors on their own, against the real server, until the purchase list pages
// that open them are in. Each loads the stores and suppliers the list page would hand it and shows
// in an <output> how often it asked for the list to reload and how often it closed.
import { h, ref, type Component, type VNode } from 'vue'
import { toList } from '@/shell/utils/format'
import { getProviderPage } from '@/shell/api/lookup'
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { getWarehousePage } from '@/pharmacy/api/drugStorage'
import PurchaseOrderEditor from '@/stock/components/purchase-editor/PurchaseOrderEditor.vue'
import DrugStoragePurchaseOrderEditor from '@/stock/components/purchase-editor/DrugStoragePurchaseOrderEditor.vue'

type Rows = Record<string, unknown>[]

/** ?widget=pe-editor[&order=ID] (pharmacy) or pe-storage-editor[&order=ID]: the editor, opened. */
function editorWidget(editor: Component, stores: () => Promise<Rows>) {
  return (p: URLSearchParams) => {
    const visible = ref(false)
    const listed = ref(0)
    const closed = ref(0)
    const storeRows = ref<Rows>([])
    const suppliers = ref<Rows>([])
    const order = p.get('order')
    void Promise.all([
      stores(),
      getProviderPage().then((res) => toList<Record<string, unknown>>(res.result)),
    ]).then(([s, providers]) => {
      storeRows.value = s
      suppliers.value = providers
      visible.value = true
    })
    return () =>
      h('div', { id: 'pe-editor' }, [
        h(editor, {
          visible: visible.value,
          data: order ? { id: order } : {},
          storeDrugOptions: storeRows.value,
          provideOptions: suppliers.value,
          buyerOptions: [],
          onClose: () => {
            visible.value = false
            closed.value += 1
          },
          'onGet-list': () => (listed.value += 1),
        }),
        h('output', { id: 'pe-listed' }, String(listed.value)),
        h('output', { id: 'pe-closed' }, String(closed.value)),
      ])
  }
}

const pageRows = async (load: () => Promise<{ result?: unknown } | undefined>): Promise<Rows> =>
  toList<Record<string, unknown>>((await load())?.result)

export const purchaseEditorWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'pe-editor': editorWidget(PurchaseOrderEditor, () =>
    pageRows(() => getPharmacyPage({ pageNum: 1, pageSize: 100 })),
  ),
  'pe-storage-editor': editorWidget(DrugStoragePurchaseOrderEditor, () =>
    pageRows(() => getWarehousePage({ pageNum: 1, pageSize: 100 })),
  ),
}
