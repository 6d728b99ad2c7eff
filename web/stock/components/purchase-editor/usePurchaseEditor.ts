// The body both purchase editors share: the order number, the opening (a new order draws a number, a
// stored one is read and handed to the editor), the close that empties everything, 保存 and 提交审核,
// the supplier's contact line and the drug search's columns. Each editor gives its form, its own
// fields and what its kind checks and sends.
import { toText } from '@/shell/utils/format'
import { ref, type Ref } from 'vue'
import type { FormInstance } from 'element-plus'
import { answered } from '@/shell/utils/feedback'
import { useOpening } from '@/shell/composables/useOpening'
import { formatPackingSpec } from '@/pharmacy/utils/unitModel'
import { getPurchaseOrder } from '@/stock/api/purchase'
import type { LineUnits, PurchaseOrder } from '@/stock/types'
import type { Id } from '@/shell/types'
import type { OfferedRow } from '@/stock/utils/purchaseEditorLines'
import type { SaveProblem } from '@/stock/utils/purchaseEditorSave'
import { logRequestError } from '@/shell/utils/logError'
import { newOrderNumber, sendOrder } from './sendOrder'
import type { PurchaseLines } from './usePurchaseLines'

/** 联系人 of a supplier: the contact (or "-") with the phone in brackets; `none` without a supplier. */
export function contactLine(supplier: Record<string, unknown> | null, none: string): string {
  if (!supplier) return none
  const phone = toText(supplier.mobile) || toText(supplier.phone)
  return `${toText(supplier.contact) || '-'}${phone ? `（${phone}）` : ''}`
}

/** The drug search's columns; the pharmacy's add the insurance class, name and code. */
export const purchaseSearchColumns = (pharmacy: boolean) => [
  { prop: 'projectTypeName', label: '项目分类', width: 100 },
  { prop: 'projectCode', label: '编码', width: 110 },
  { prop: 'projectName', label: '项目名称', minWidth: 150 },
  { prop: 'spec', label: '规格', width: 100 },
  { label: '包装规格', width: 120, formatter: (r: OfferedRow) => formatPackingSpec(r as LineUnits) },
  ...(pharmacy ? [{ prop: 'classAb', label: '甲乙类', width: 70 }] : []),
  { prop: 'enterprise', label: '生产企业', width: 150 },
  ...(pharmacy
    ? [
        { prop: 'chsName', label: '医保名称', width: 120 },
        { prop: 'chsCode', label: '医疗编码', width: 150 },
      ]
    : []),
]

export interface PurchaseEditorOptions {
  visible: () => boolean
  /** the order opened, none for a new one */
  id: () => Id | undefined
  drugs: PurchaseLines
  /** a new order's own presets, after its number is asked for */
  created?: () => void
  /** a stored order's id, taken before it is read */
  stored?: (id: Id) => void
  /** a stored order's fields into the editor's form; `code` is set already */
  loaded: (order: PurchaseOrder) => void
  /** the editor's own fields emptied on close, before the form's rules reset */
  cleared: () => void
  lineProblem: () => SaveProblem | null
  body: (code: string) => PurchaseOrder
  /** the order is stored already */
  changing: () => boolean
  /** the close's last step and the list's reload after a save */
  emitClose: () => void
  emitSaved: () => void
}

export function usePurchaseEditor(o: PurchaseEditorOptions) {
  const formRef = ref<FormInstance>()
  const frameRef = ref<{ reset: () => void }>()
  const code = ref('')
  const saving: Ref<boolean> = ref(false)

  async function fetchNumber() {
    code.value = await newOrderNumber()
  }

  async function open() {
    const id = o.id()
    if (id === undefined || id === null || id === '') {
      void fetchNumber()
      o.created?.()
      return
    }
    o.stored?.(id)
    try {
      const res = await getPurchaseOrder(id)
      if (!answered(res)) return
      const order: PurchaseOrder = res.result ?? {}
      code.value = toText(order.purchaseOrderCode)
      o.loaded(order)
    } catch (error) {
      logRequestError('[purchase] load order error:', error)
    }
  }

  const finish = useOpening(
    o.visible,
    () => void open(),
    () => {
      o.drugs.reset()
      frameRef.value?.reset()
      code.value = ''
      o.cleared()
      formRef.value?.resetFields()
      o.emitClose()
    },
  )

  function save(submit: boolean) {
    void sendOrder({
      code: code.value,
      form: formRef.value,
      lineProblem: o.lineProblem,
      body: () => o.body(code.value),
      submit,
      changing: o.changing(),
      saving,
      done: () => {
        o.emitSaved()
        finish()
      },
    })
  }

  return { formRef, frameRef, code, saving, fetchNumber, finish, save }
}
