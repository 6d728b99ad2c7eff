import { toText } from '@/shell/utils/format'
import { ref } from 'vue'
import { getUserDeptList } from '@/shell/api/lookup'
import { getSessionObject, SessionKey } from '@/shell/session'
import { answered } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { MerchantStore } from '@/shell/types'

/** A doctor of the institution as the case form and the operation editor offer them. */
export interface DoctorOption {
  doctorCode: string
  userName: string
  departmentCode: string
  departmentName: string
  departmentCaty: string
  /** doctorCode + "-" + departmentCode */
  value: string
  /** userName + "-" + departmentName */
  label: string
}

/** The current institution's staff who hold a doctor code, from getUserDeptList. */
export function useDoctors() {
  const doctors = ref<DoctorOption[]>([])
  async function loadDoctors() {
    const store = getSessionObject<MerchantStore>(SessionKey.MERCHANT_SHOPS)
    try {
      const res = await getUserDeptList({ storeId: store.id })
      if (!answered(res)) return
      const rows = Array.isArray(res.result) ? (res.result as Record<string, unknown>[]) : []
      doctors.value = rows
        .filter((r) => toText(r.doctorCode) !== '')
        .map((r) => {
          const o = {
            doctorCode: toText(r.doctorCode),
            userName: toText(r.userName ?? r.realName),
            departmentCode: toText(r.departmentCode),
            departmentName: toText(r.departmentName ?? r.deptName),
            departmentCaty: toText(r.departmentCaty),
          }
          return {
            ...o,
            value: `${o.doctorCode}-${o.departmentCode}`,
            label: `${o.userName}-${o.departmentName}`,
          }
        })
    } catch (error) {
      logRequestError('[drg doctors]', error)
    }
  }
  return { doctors, loadDoctors }
}
