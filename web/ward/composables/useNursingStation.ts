// The nursing station's work on the chosen stay: saving the patient's data and the responsible
// staff from the information panel, and the bed assignment, bed change and transfer of its three
// dialogs. Every action needs a chosen patient; each answer is reported in its own words.
import { computed, shallowRef } from 'vue'
import {
  assignNursingBed,
  changeNursingBed,
  transferNursingPatient,
  updateNursingPatient,
  updateNursingStaff,
} from '@/orders/api/clinical'
import { succeeded, toast } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { PatientDetail } from '@/shell/composables/usePatientDetail'
import {
  assignBedRecord,
  bedHistoryOf,
  changeBedRecord,
  currentBedOf,
  patientUpdateOf,
  staffRecordOf,
  type FreeBed,
} from '@/ward/utils/nursingStation'
import type { BasicInfoForm, MedicalStaffForm, StaffChoice, VitalSignsForm } from '@/ward/utils/patientInfo'
import type { ApiEnvelope } from '@/shell/types'

/** What the information panel exposes. */
export interface InfoPanelHandle {
  validateVitalSigns: () => Promise<boolean>
  basicInfo: BasicInfoForm
  vitalSigns: VitalSignsForm
  medicalStaff: MedicalStaffForm
}

/** What the ward frame exposes (its refs unwrapped on the instance). */
export interface FrameHandle {
  refreshPatientDetail: (admissionId?: number | string) => Promise<void>
  patientListPanelRef: { handleRefresh: () => unknown } | null
}

/** The bed change and transfer dialogs' operations. */
export interface ModalHandle {
  setConfirmLoading: (loading: boolean) => void
  closeAll: () => void
}

export interface NursingStationDeps {
  panel: () => InfoPanelHandle | null | undefined
  frame: () => FrameHandle | null | undefined
  doctors: () => readonly StaffChoice[]
  nurses: () => readonly StaffChoice[]
}

const messageOf = (res: ApiEnvelope<unknown> | undefined) => res?.message ?? ''

export function useNursingStation(deps: NursingStationDeps) {
  const detail = shallowRef<PatientDetail | null>(null)
  const bedHistory = computed(() => bedHistoryOf(detail.value))
  const currentBed = computed(() => currentBedOf(detail.value))

  /** The detail the frame reports, with empty texts for a missing department, ward and date. */
  function hold(next: PatientDetail | null) {
    detail.value = next
      ? {
          ...next,
          deptName: next.deptName ?? '',
          wardName: next.wardName ?? '',
          admissionDate: next.admissionDate ?? '',
        }
      : null
  }

  function chosen(): PatientDetail | null {
    if (!detail.value) toast.warning('请先选择患者')
    return detail.value
  }

  const refreshDetail = () => deps.frame()?.refreshPatientDetail(detail.value?.id)
  const refreshList = () => deps.frame()?.patientListPanelRef?.handleRefresh()

  function staffRecord(d: PatientDetail, staff: MedicalStaffForm, withInpatientNo = true) {
    return staffRecordOf(d, staff, deps.doctors(), deps.nurses(), withInpatientNo)
  }

  /** 保存: the vital signs checked, then the patient and the staff updates at once. */
  async function saveInfo() {
    const d = chosen()
    const panel = deps.panel()
    if (!d || !panel) return
    if (!(await panel.validateVitalSigns())) {
      toast.warning('请检查生命体征填写是否正确')
      return
    }
    try {
      const [patient, staff] = await Promise.all([
        updateNursingPatient(patientUpdateOf(d, panel.basicInfo, panel.vitalSigns)),
        updateNursingStaff(staffRecord(d, panel.medicalStaff)),
      ])
      if (succeeded(patient) && succeeded(staff)) {
        toast.success('保存成功')
        await refreshDetail()
        return
      }
      if (!succeeded(patient)) toast.error(`基本信息保存失败：${messageOf(patient)}`)
      if (!succeeded(staff)) toast.error(`医护信息保存失败：${messageOf(staff)}`)
    } catch (err) {
      logRequestError('保存失败', err)
      toast.error('保存失败')
    }
  }

  /** 保存医护信息: the staff record alone. */
  async function saveStaff() {
    const d = chosen()
    const panel = deps.panel()
    if (!d || !panel) return
    try {
      const res = await updateNursingStaff(staffRecord(d, panel.medicalStaff))
      if (succeeded(res)) {
        toast.success('医护信息保存成功')
        await refreshDetail()
      } else {
        toast.error(res?.message || '医护信息保存失败')
      }
    } catch (err) {
      logRequestError('医护信息保存失败', err)
      toast.error('医护信息保存失败')
    }
  }

  /** The assignment dialog's choice; true when the bed was assigned (the dialog then closes). */
  async function assignBed(choice: { staff: MedicalStaffForm; bed: FreeBed }): Promise<boolean> {
    const d = chosen()
    if (!d) return false
    try {
      const res = await assignNursingBed({
        inpatientAdmissionStaffModel: staffRecord(d, choice.staff, false),
        inpatientBedRecordModel: assignBedRecord(d, choice.bed),
      })
      if (!succeeded(res)) {
        toast.error(res?.message || '床位分配失败')
        return false
      }
      detail.value = { ...d, bedNo: choice.bed.bedNo }
      toast.success('床位分配成功')
      refreshList()
      await refreshDetail()
      return true
    } catch (err) {
      logRequestError('床位分配失败', err)
      toast.error('床位分配失败')
      return false
    }
  }

  /** The change dialog's target bed. */
  async function changeBed(target: FreeBed, modal: ModalHandle | null | undefined) {
    const d = chosen()
    if (!d) return
    try {
      const res = await changeNursingBed(changeBedRecord(d, target))
      if (succeeded(res)) {
        toast.success('操作成功')
        modal?.closeAll()
        refreshList()
        await refreshDetail()
        return
      }
      toast.error(res?.message || '更换床位失败')
    } catch (err) {
      logRequestError('更换床位失败', err)
      toast.error('更换床位失败')
    }
    modal?.setConfirmLoading(false)
  }

  /** The transfer dialog's department and ward. */
  async function transfer(
    target: { targetDeptId: number; targetWardId: number },
    modal: ModalHandle | null | undefined,
  ) {
    const d = chosen()
    if (!d) return
    modal?.setConfirmLoading(true)
    try {
      const res = await transferNursingPatient({
        admissionId: d.id,
        deptId: target.targetDeptId,
        wardId: target.targetWardId,
      })
      if (succeeded(res)) {
        toast.success('转科换区成功')
        modal?.closeAll()
        refreshList()
        await refreshDetail()
        return
      }
      toast.error(res?.message || '转科换区失败')
    } catch (err) {
      logRequestError('转科换区失败', err)
      toast.error('转科换区失败')
    }
    modal?.setConfirmLoading(false)
  }

  return { detail, bedHistory, currentBed, hold, chosen, saveInfo, saveStaff, assignBed, changeBed, transfer }
}
