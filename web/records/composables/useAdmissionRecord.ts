// The admission record form of the diagnosis panel: filled from the stay's stored record, kept on the
// admission's vital signs, switched between the western and Chinese forms, and saved.
import { ref, watch, type Ref } from 'vue'
import { ElMessage, type FormInstance } from 'element-plus'
import { saveDiagnosisRecord } from '@/orders/api/clinical'
import { getMedicalRecordTree } from '@/shell/api/lookup'
import { succeeded } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { logRequestError } from '@/shell/utils/logError'
import type { DictTreeNode } from '@/outpatient/types'
import { confirmAct } from '@/records/composables/confirmBox'
import {
  applyAdmissionVitals,
  emptyAdmissionRecord,
  formToRecord,
  recordToForm,
  type AdmissionRecordForm,
  type RecordTypeCode,
} from '@/records/utils/admissionRecord'
import type { Id } from '@/shell/types'

type Source = Record<string, unknown>

export interface AdmissionRecordSource {
  admissionId: () => Id | null | undefined
  vitalSigns: () => Source | null | undefined
  /** the stored record the panel holds */
  record: () => Source | null
  /** a save stored this record */
  saved: (record: Source) => void
}

export function useAdmissionRecord(src: AdmissionRecordSource) {
  const form = ref(emptyAdmissionRecord()) as Ref<AdmissionRecordForm>
  const formRef = ref<FormInstance>()
  const phraseTree = ref<DictTreeNode[]>([])
  let phraseType: RecordTypeCode | null = null

  function fill(stored: Source | null, type?: RecordTypeCode) {
    const next = stored ? recordToForm(stored, form.value.vitalSigns) : emptyAdmissionRecord()
    if (type) next.recordType = type
    applyAdmissionVitals(next, src.vitalSigns())
    form.value = next
  }

  async function loadPhrases(type: RecordTypeCode) {
    if (phraseType === type) return
    phraseType = type
    try {
      const res = await getMedicalRecordTree({ type })
      if (phraseType === type) phraseTree.value = succeeded(res) ? toList<DictTreeNode>(res.result) : []
    } catch (err) {
      logRequestError('获取病历短语失败', err)
    }
  }

  watch(src.record, (stored) => fill(stored), { immediate: true })
  watch(src.vitalSigns, (v) => applyAdmissionVitals(form.value, v), { deep: true })
  watch(
    () => form.value.recordType,
    (t) => void loadPhrases(t),
    { immediate: true },
  )

  /** The switch asks first; on 确认 the form starts again from the stored record in the new type. */
  async function switchType(type: RecordTypeCode): Promise<boolean> {
    if (type === form.value.recordType) return false
    const ok = await confirmAct(
      '切换病历类型将清空未保存的修改，并清空中西医特有字段，确认切换吗?',
      '温馨提示',
    )
    if (!ok) return false
    fill(src.record(), type)
    return true
  }

  async function save() {
    if (!(await formRef.value?.validate().catch(() => false))) return
    const id = src.admissionId()
    if (id === null || id === undefined || id === '') return void ElMessage.warning('缺少就诊 ID，无法保存')
    const record = formToRecord(form.value)
    try {
      const res = await saveDiagnosisRecord(id, record)
      if (!succeeded(res)) return void ElMessage.error(res?.message || '保存失败')
      const held: Source = { ...record, admissionId: id }
      if (res.result !== null && res.result !== undefined && res.result !== '') held.id = res.result
      src.saved(held)
      ElMessage.success('保存成功')
    } catch (err) {
      logRequestError('保存入院记录失败', err)
      ElMessage.error((err instanceof Error && err.message) || '保存失败，请稍后重试')
    }
  }

  return { form, formRef, phraseTree, switchType, save }
}
