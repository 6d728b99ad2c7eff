// 保存 and 提交审核 of both purchase editors: the checks in their order (number, form rules, lines),
// then the one call that fits (submit; else update for a stored order, save for a new one).
import type { Ref } from 'vue'
import type { FormInstance } from 'element-plus'
import { answered, toast } from '@/shell/utils/feedback'
import { getDocumentNo } from '@/stock/api/documentNo'
import { savePurchaseOrder, submitPurchaseOrder, updatePurchaseOrder } from '@/stock/api/purchase'
import type { PurchaseOrder } from '@/stock/types'
import { numberProblem, type SaveProblem } from '@/stock/utils/purchaseEditorSave'
import { logRequestError } from '@/shell/utils/logError'

export interface OrderSend {
  code: string
  form: FormInstance | undefined
  lineProblem: () => SaveProblem | null
  body: () => PurchaseOrder
  submit: boolean
  /** the order is stored already */
  changing: boolean
  saving: Ref<boolean>
  /** after the server took it: the list reloads and the editor closes */
  done: () => void
}

export async function sendOrder(o: OrderSend): Promise<void> {
  const missingNumber = numberProblem(o.code)
  if (missingNumber) return void toast.warning(missingNumber.message)
  if (!(await o.form?.validate().catch(() => false))) return
  const problem = o.lineProblem()
  if (problem) return void toast[problem.level](problem.message)
  const send = o.submit ? submitPurchaseOrder : o.changing ? updatePurchaseOrder : savePurchaseOrder
  o.saving.value = true
  try {
    if (!answered(await send(o.body()))) return
    toast.success(o.submit ? '提交成功' : '保存成功')
    o.done()
  } catch (error) {
    logRequestError('[purchase] save error:', error)
  } finally {
    o.saving.value = false
  }
}

/** A new "CG" number, or "" (the retry link shows) when none was issued. */
export async function newOrderNumber(): Promise<string> {
  try {
    return await getDocumentNo('CG')
  } catch {
    return ''
  }
}
