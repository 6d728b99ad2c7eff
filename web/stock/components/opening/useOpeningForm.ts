// The header of both opening-stock editors and their save: the number (fetched for a new document),
// the store, supplier and remark (the whole loaded document when editing), the store kind, and the
// save or submit of the form with its lines.
import { reactive, ref } from 'vue'
import { answered, toast } from '@/shell/utils/feedback'
import { getDocumentNo } from '@/stock/api/documentNo'
import { getOpening, saveOpening, submitOpening, updateOpening } from '@/stock/api/opening'
import type { OpeningDocument, OpeningLine } from '@/stock/types'
import type { Id } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'
import { openingBody } from '@/stock/utils/opening'
import type { StoreOption } from './useOpeningList'

export interface OpeningHeader {
  pharmacyWarehouseId: Id | null
  supplierId: Id | null
  remark: string
}

export function useOpeningForm(options: { stores: () => StoreOption[]; storeKind: 1 | 2 }) {
  const form = reactive<OpeningHeader>({
    pharmacyWarehouseId: null,
    supplierId: null,
    remark: '',
  })
  const loaded = ref<OpeningDocument>({})
  const formRef = ref<{ validate: () => Promise<unknown>; resetFields: () => void }>()
  const code = ref('')
  const category = ref('')
  const saving = ref(false)

  async function fetchNumber() {
    try {
      code.value = await getDocumentNo('QC')
    } catch (error) {
      logRequestError('[stock-initial] number', error)
    }
  }

  function storeChanged() {
    const store = options.stores().find((s) => String(s.id) === String(form.pharmacyWarehouseId))
    category.value = store?.category ?? ''
  }

  /** Loads a document into the form; its lines, or null when it could not be read. */
  async function load(id: Id): Promise<OpeningLine[] | null> {
    try {
      const res = await getOpening(id)
      if (!answered(res) || !res.result) return null
      loaded.value = res.result
      code.value = String(res.result.stockInitialCode ?? '')
      form.pharmacyWarehouseId = res.result.pharmacyWarehouseId ?? null
      form.supplierId = res.result.supplierId ?? null
      form.remark = String(res.result.remark ?? '')
      storeChanged()
      return res.result.projectList ?? []
    } catch (error) {
      logRequestError('[stock-initial] load', error)
      return null
    }
  }

  function reset() {
    code.value = ''
    category.value = ''
    loaded.value = {}
    Object.assign(form, { pharmacyWarehouseId: null, supplierId: null, remark: '' })
    formRef.value?.resetFields()
  }

  /**
   * 保存 (a new document, else its update) or 提交审核: the form rules, then `check` (the first line
   * problem, or null), then the call; true when the server took it.
   */
  async function send(submit: boolean, lines: OpeningLine[], check: () => string | null): Promise<boolean> {
    if (saving.value) return false
    if (!(await formRef.value?.validate().catch(() => false))) return false
    const problem = check()
    if (problem) {
      toast.warning(problem)
      return false
    }
    const header: OpeningDocument = {
      ...loaded.value,
      pharmacyWarehouseId: form.pharmacyWarehouseId ?? undefined,
      supplierId: form.supplierId ?? undefined,
      remark: form.remark,
    }
    const body = openingBody(header, lines, code.value, options.storeKind)
    saving.value = true
    try {
      const res = await (submit ? submitOpening(body) : body.id ? updateOpening(body) : saveOpening(body))
      if (!answered(res)) return false
      toast.success(submit ? '提交成功' : '保存成功')
      return true
    } catch (error) {
      logRequestError('[stock-initial] save', error)
      return false
    } finally {
      saving.value = false
    }
  }

  return { form, formRef, code, category, saving, fetchNumber, storeChanged, load, reset, send }
}
