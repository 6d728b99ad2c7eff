import { reactive, ref } from 'vue'
import type { FormItemRule } from 'element-plus'
import { checkAdmissionNo, getCase, saveCase } from '@/drg/api/drg'
import { answered, succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import {
  fillFromIdCard,
  ID_CARD_PATTERN,
  renumberDiagnoses,
  renumberOperations,
  stayDays,
} from '@/drg/utils/caseForm'
import type { DoctorOption } from '@/drg/composables/useDoctors'
import type { DrgCase, DrgDiagnosis, DrgOperation } from '@/drg/types'

type Form = DrgCase & { doctor?: string }

/** The case form's state, its checks and its save. */
export function useMedicalRecord(doctors: () => DoctorOption[]) {
  const form = reactive<Form>({})
  const diagnoses = ref<DrgDiagnosis[]>([])
  const operations = ref<DrgOperation[]>([])
  const saving = ref(false)

  function reset() {
    for (const k of Object.keys(form)) delete form[k]
    diagnoses.value = []
    operations.value = []
  }

  async function open(data: DrgCase | null) {
    reset()
    Object.assign(form, data ?? {})
    if (!data?.caseId) return
    try {
      const res = await getCase(data.caseId)
      if (!answered(res)) return
      const c = res.result
      Object.assign(form, c, { gender: String(c.gender ?? '') })
      if (c.attendingPhysicianCode && c.admittingDeptCode)
        form.doctor = `${String(c.attendingPhysicianCode)}-${String(c.admittingDeptCode)}`
      diagnoses.value = c.diagnosisModelList ?? []
      operations.value = c.operationModelList ?? []
    } catch (error) {
      logRequestError('[MedicalRecord]', error)
    }
  }

  function chooseDoctor(value: string) {
    const [code, dept] = value.split('-')
    const d = doctors().find((o) => o.doctorCode === code && o.departmentCode === dept)
    if (!d) return
    Object.assign(form, {
      attendingPhysicianCode: d.doctorCode,
      attendingPhysicianName: d.userName,
      admittingDeptCode: d.departmentCode,
      dischargingDeptCode: d.departmentCode,
      dischargingDeptName: d.departmentName,
      dischargingDept: d.departmentCaty,
    })
  }

  function idCardChanged() {
    const fill = fillFromIdCard(String(form.idCard ?? ''))
    if (fill) Object.assign(form, fill)
  }

  function dischargeChanged() {
    if (!form.admissionTime || !form.dischargeTime) return
    const days = stayDays(form.admissionTime, form.dischargeTime)
    if (days !== null) form.lengthOfStay = days
  }

  const addDiagnoses = (rows: DrgDiagnosis[]) =>
    (diagnoses.value = renumberDiagnoses([...diagnoses.value, ...rows]))
  const addOperations = (rows: DrgOperation[]) =>
    (operations.value = renumberOperations([...operations.value, ...rows]))
  /** Removes that row only; the others keep their numbers until the next addition. */
  const removeRow = <T>(list: T[], row: T) => list.filter((r) => r !== row)

  const required = (message: string): FormItemRule => ({
    required: true,
    message,
    trigger: ['blur', 'change'],
  })
  const rules: Record<string, FormItemRule[]> = {
    admissionNo: [
      required('请输入住院号'),
      {
        trigger: 'blur',
        asyncValidator: async (_rule, value: string) => {
          if (form.caseId || !value) return
          const res = await checkAdmissionNo(value)
          if (succeeded(res) && res.result === true) throw new Error('住院号已存在')
        },
      },
    ],
    name: [required('请输入姓名')],
    idCard: [
      required('请输入身份证号'),
      { pattern: ID_CARD_PATTERN, message: '证件号码格式不正确', trigger: 'blur' },
    ],
    gender: [required('请选择性别')],
    age: [required('请输入年龄')],
    doctor: [required('请选择科室医生')],
    totalCost: [required('请输入总费用')],
    lengthOfStay: [required('请输入住院天数')],
    admissionTime: [required('请输入入院时间')],
    chsType: [required('请选择医保类型')],
  }

  /** Saves the valid form; true when the server took it. */
  async function save(): Promise<boolean> {
    saving.value = true
    try {
      const body = { ...form, diagnosisModelList: diagnoses.value, operationModelList: operations.value }
      delete body.doctor
      const res = await saveCase(body)
      if (!answered(res)) return false
      // A change of what the grouper reads clears the saved group: the operator must group again.
      if ((res.result as { regroup?: boolean } | null)?.regroup) toast.warning('病例信息已变更，请重新分组')
      else toast.success('保存成功')
      return true
    } catch (error) {
      logRequestError('[MedicalRecord save]', error)
      return false
    } finally {
      saving.value = false
    }
  }

  return {
    form,
    diagnoses,
    operations,
    saving,
    rules,
    open,
    reset,
    chooseDoctor,
    idCardChanged,
    dischargeChanged,
    addDiagnoses,
    addOperations,
    removeRow,
    save,
  }
}
