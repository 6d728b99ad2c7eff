// The registration dialog's form: its empty state and the element-plus rules over the checks.
import type { FormItemRule } from 'element-plus'
import type { Registration } from '@/front-desk/types'
import { agentIdError, certNoError, feeError, RESIDENT_ID_CARD } from '@/front-desk/composables/registerRules'

export const emptyPatient = () => ({ idType: RESIDENT_ID_CARD })

export const emptyRegistration = (): Registration => ({
  patient: emptyPatient(),
  registration: { visitStatus: 1 },
  agent: {},
})

export const clinicTypes = ['普通门诊', '急诊', '专家门诊', '免费门诊']

type Check = (value: unknown) => string | null

const ruleOf = (check: Check, trigger = 'blur'): FormItemRule =>
  ({
    trigger,
    validator: (_rule: unknown, value: unknown, callback: (e?: Error) => void) => {
      const message = check(value)
      if (message) callback(new Error(message))
      else callback()
    },
  }) as FormItemRule

const required = (message: string, trigger = 'change'): FormItemRule => ({ required: true, message, trigger })

/** The rules; the certificate number's depends on the certificate type of the form. */
export function registrationRules(form: Registration): Record<string, FormItemRule[]> {
  return {
    'patient.name': [required('请输入姓名', 'blur')],
    'patient.idCard': [ruleOf((v) => certNoError(form.patient.idType, v))],
    'registration.departmentId': [required('请选择挂号科室')],
    'registration.clinicType': [required('请选择门诊类型')],
    'registration.doctorId': [required('请选择接诊医生')],
    'registration.registrationFee': [ruleOf(feeError)],
    'agent.idCard': [ruleOf(agentIdError)],
  }
}
