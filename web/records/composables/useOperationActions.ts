// The writes of the operation list: adding picked operations (the first of an empty list is the main
// one), changing one through its editor, deleting one.
import { ElMessage } from 'element-plus'
import { addOperationBatch, deleteOperation, updateOperation } from '@/orders/api/clinical'
import { answered } from '@/shell/utils/feedback'
import { formatDateTime } from '@/shell/utils/format'
import { logRequestError } from '@/shell/utils/logError'
import type { OperationRow } from '@/records/utils/diagnosisRows'
import type { DiagnosisPanelState } from '@/records/composables/useDiagnosisPanel'
import { confirmAct, quoted } from '@/records/composables/confirmBox'
import type { DiagnosisItem } from '@/insurance/types'
import type { StaffOption } from '@/shell/composables/useStaffList'
import type { Id } from '@/shell/types'

/** The editor's form: people by name, codes as the dictionaries give them. */
export interface OperationForm {
  operationLevel: string
  surgeonName: string
  assist1Name: string
  assist2Name: string
  healingGrade: string
  anesthesiaType: string
  anesthesiaDoctor: string
  primaryFlag: '是' | '否'
}

export const operationFormOf = (row: OperationRow): OperationForm => ({
  operationLevel: row.level,
  surgeonName: row.surgeon,
  assist1Name: row.assistant1,
  assist2Name: row.assistant2,
  healingGrade: row.healingLevel,
  anesthesiaType: row.anesthesiaType,
  anesthesiaDoctor: row.anesthetist,
  primaryFlag: row.primaryFlag,
})

/** A doctor chosen by name: the id of the option with that label, as a number, else none. */
export function doctorIdOf(name: string, doctors: StaffOption[]): number | undefined {
  if (!name) return undefined
  const option = doctors.find((d) => d.label === name)
  const id = option ? Number(option.value) : NaN
  return Number.isFinite(id) ? id : undefined
}

export function operationChange(form: OperationForm, doctors: StaffOption[]): Record<string, unknown> {
  return {
    primaryFlag: form.primaryFlag === '是' ? 1 : 0,
    operationLevel: form.operationLevel,
    healingGrade: form.healingGrade,
    anesthesiaType: form.anesthesiaType || undefined,
    surgeonName: form.surgeonName,
    surgeonId: doctorIdOf(form.surgeonName, doctors),
    assist1Name: form.assist1Name,
    assist1Id: doctorIdOf(form.assist1Name, doctors),
    assist2Name: form.assist2Name,
    assist2Id: doctorIdOf(form.assist2Name, doctors),
    anesthesiaDoctor: form.anesthesiaDoctor,
    anesthesiaDoctorId: doctorIdOf(form.anesthesiaDoctor, doctors),
  }
}

export function useOperationActions(panel: DiagnosisPanelState, admissionId: () => Id | null | undefined) {
  const current = () => {
    const id = admissionId()
    return id === null || id === undefined || id === '' ? null : id
  }

  async function add(items: DiagnosisItem[]) {
    const id = current()
    if (id === null) return void ElMessage.warning('缺少就诊 ID')
    if (!items.length) return
    const empty = panel.operationRows.value.length === 0
    const now = formatDateTime()
    const list = items.map((i, n) => ({
      operationName: i.diagnoseName ?? '',
      icdCode: i.diagnoseCode,
      operationDate: now,
      primaryFlag: empty && n === 0 ? '1' : '0',
    }))
    try {
      if (!answered(await addOperationBatch(id, list), '添加手术操作失败')) return
      await panel.reload('operation')
      ElMessage.success(`已添加 ${items.length} 条手术或操作`)
    } catch (err) {
      logRequestError('添加手术操作失败', err)
      ElMessage.error('添加手术操作失败，请稍后重试')
    }
  }

  /** True when saved. The row is looked up in the list as it is now. */
  async function save(row: OperationRow, form: OperationForm, doctors: StaffOption[]) {
    if (!panel.operationRows.value.includes(row)) {
      ElMessage.warning('未找到对应的手术记录')
      return false
    }
    if (row.id === undefined) {
      ElMessage.warning('缺少手术记录 ID')
      return false
    }
    const id = current()
    if (id === null) {
      ElMessage.warning('缺少就诊 ID，无法更新')
      return false
    }
    try {
      if (!answered(await updateOperation(row.id, id, operationChange(form, doctors)), '保存手术信息失败')) {
        return false
      }
      ElMessage.success('保存成功')
      await panel.reload('operation')
      return true
    } catch (err) {
      logRequestError('保存手术信息失败', err)
      ElMessage.error('保存手术信息失败')
      return false
    }
  }

  async function remove(row: OperationRow) {
    const id = current()
    if (id === null || row.id === undefined) return void ElMessage.warning('缺少就诊 ID，无法删除')
    if (!(await confirmAct(quoted('确认删除手术 ', row.operationName, ' 吗？'), '提示'))) return
    try {
      if (!answered(await deleteOperation(row.id, id), '删除失败')) return
      ElMessage.success('删除成功')
      await panel.reload('operation')
    } catch (err) {
      logRequestError('删除手术失败', err)
      ElMessage.error('删除失败，请稍后重试')
    }
  }

  return { add, save, remove }
}
