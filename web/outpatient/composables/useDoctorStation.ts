// The visit life cycle of the doctor station: choosing a patient of the queue (接诊 of a waiting
// one), loading the visit into the record and the blocks, 挂单, 提交, 就诊完成 and 修改, and the
// insurance upload that follows 就诊完成.
import { toText } from '@/shell/utils/format'
import { reactive, ref } from 'vue'
import { ElMessageBox } from 'element-plus'
import { useRouter } from 'vue-router'
import {
  getOutpatientInfo,
  receiveOutpatient,
  saveOutpatient,
  updateOutpatientStatus,
} from '@/outpatient/api/outpatient'
import { answered, toast } from '@/shell/utils/feedback'
import { clickThrottle } from '@/shell/utils/clickThrottle'
import { loadBlocks, assembleVisit } from '@/outpatient/utils/visitAssembly'
import { visitProblem } from '@/outpatient/utils/visitRules'
import { WESTERN } from '@/outpatient/components/record/recordFields'
import type { QuoteKind, QuotedRecord } from '@/outpatient/components/history/quote'
import type { NumberText, QueueRow, RecordState, VisitForm, VisitLine } from '@/outpatient/types'
import type { useVisitBlocks } from './useVisitBlocks'
import { useVisitInsurance } from './useVisitInsurance'

/** The checks of the record editor's vital-sign form (the record itself is the station's). */
export interface RecordChecks {
  validateVitalSigns: () => Promise<boolean>
  clearVitalSignsValidation: () => void
}

export interface StationHooks {
  blocks: ReturnType<typeof useVisitBlocks>
  record: () => RecordChecks | undefined
  reloadQueue: () => Promise<void> | void
  reloadHistory: () => Promise<void> | void
  resetCompliance: () => void
  /** The name of an insurance type (INSUTYPE) as the header's select shows it. */
  insuranceName?: (type: string) => string
}

const emptyForm = (): VisitForm => ({
  visitStatus: 1,
  insuranceType: '',
  insuranceTypeName: '',
  doctorId: '',
  doctorName: '',
  departmentId: '',
  departmentName: '',
})

export function useDoctorStation(h: StationHooks) {
  const router = useRouter()
  const insurance = useVisitInsurance()
  const patient = ref<QueueRow | null>(null)
  const receptionId = ref<NumberText>('')
  const visitStatus = ref<number | null>(null)
  const code = ref('')
  const clinicTime = ref('')
  const form = reactive<VisitForm>(emptyForm())
  const record = reactive<RecordState>({ form: { diagnoseList: [], syndromeList: [] }, caseType: WESTERN })
  const doctorAdvice = ref('')
  const busy = reactive({ save: false, submit: false, finish: false, reopen: false })

  function reset(): void {
    patient.value = null
    receptionId.value = ''
    visitStatus.value = null
    code.value = ''
    clinicTime.value = ''
    Object.assign(form, emptyForm())
    doctorAdvice.value = ''
    record.form = { diagnoseList: [], syndromeList: [] }
    record.caseType = WESTERN
    h.record()?.clearVitalSignsValidation()
    h.blocks.reset()
    h.resetCompliance()
    insurance.reset()
  }

  async function loadVisit(): Promise<void> {
    const row = patient.value
    if (!row) return
    const res = await getOutpatientInfo({ registrationId: row.id })
    if (!answered(res) || patient.value !== row) return
    const visit = res.result ?? {}
    if (visit.id !== undefined) receptionId.value = visit.id
    visitStatus.value = visit.status ?? null
    code.value = toText(visit.code)
    clinicTime.value = toText(visit.clinicTime)
    row.outpatientCode = code.value
    row.visitStatus = visit.status
    void insurance.readContext(row.id)
    const m = visit.medicalRecord ?? {}
    record.form = { diagnoseList: [], syndromeList: [], ...(m.caseContent ?? {}) }
    record.caseType = Number(m.caseType) || WESTERN
    doctorAdvice.value = m.doctorAdvice ?? ''
    form.visitStatus = Number(m.visitStatus) || 1
    // A visit stored without an insurance type keeps the registration's (the patient's).
    if (toText(m.insuranceType) !== '') {
      form.insuranceType = toText(m.insuranceType)
      form.insuranceTypeName = toText(m.insuranceTypeName) || (h.insuranceName?.(form.insuranceType) ?? '')
    }
    if (m.doctorId !== undefined && m.doctorId !== null) form.doctorId = toText(m.doctorId)
    if (m.doctorName) form.doctorName = m.doctorName
    if (m.departmentId !== undefined && m.departmentId !== null) form.departmentId = toText(m.departmentId)
    if (m.departmentName) form.departmentName = m.departmentName
    h.blocks.apply(loadBlocks(visit))
  }

  async function select(row: QueueRow): Promise<void> {
    if (patient.value) reset()
    patient.value = row
    form.doctorId = toText(row.doctor?.id)
    form.doctorName = toText(row.doctor?.userName)
    form.departmentId = toText(row.department?.id)
    form.departmentName = toText(row.department?.departmentName)
    form.insuranceType = toText(row.patient?.insuranceType)
    form.insuranceTypeName = form.insuranceType ? (h.insuranceName?.(form.insuranceType) ?? '') : ''
    const status = toText(row.status)
    if (status === '0') {
      const res = await receiveOutpatient({ registrationId: row.id })
      if (!answered(res)) {
        patient.value = null
        return
      }
      receptionId.value = res.result?.id ?? ''
      await h.reloadQueue()
      await h.reloadHistory()
      await loadVisit()
      return
    }
    if (status === '3') {
      toast.error('该患者已退号')
      await h.reloadHistory()
      return
    }
    await Promise.all([loadVisit(), h.reloadHistory()])
  }

  /** 挂单 ("save") or 提交 ("submit"); true when the server took it. */
  async function save(flag: 'save' | 'submit', gated = true): Promise<boolean> {
    if (gated && !clickThrottle()) return false
    if (receptionId.value === '') {
      toast.warning('请先接诊患者')
      return false
    }
    const checks = h.record()
    if (!checks) return false
    if (!(await checks.validateVitalSigns())) {
      toast.warning('请检查生命体征填写是否正确')
      return false
    }
    const snapshots = h.blocks.snapshots()
    const problem = visitProblem(
      { doctorId: form.doctorId, caseType: record.caseType, caseContent: record.form },
      snapshots,
    )
    if (problem) {
      toast.error(problem)
      return false
    }
    busy[flag] = true
    try {
      const res = await saveOutpatient({
        id: receptionId.value,
        operateFlag: flag,
        medicalRecord: {
          caseContent: record.form,
          caseType: record.caseType,
          ...form,
          doctorAdvice: doctorAdvice.value,
        },
        ...assembleVisit(snapshots),
      })
      if (!answered(res)) return false
      if (flag === 'save') {
        toast.success('信息已保存')
        h.blocks.clearPrescriptions()
        await loadVisit()
        return true
      }
      reset()
      void h.reloadQueue()
      try {
        await ElMessageBox.confirm('诊断完成，是否立即去收费?', '诊断完成', {
          confirmButtonText: '确认',
          cancelButtonText: '取消',
          type: 'success',
        })
        await router.push('/charge-m/charge')
      } catch {
        // 取消 stays on the station.
      }
      return true
    } finally {
      busy[flag] = false
    }
  }

  async function finish(): Promise<void> {
    if (!clickThrottle()) return
    if (receptionId.value === '') {
      toast.warning('请先接诊患者')
      return
    }
    try {
      await ElMessageBox.confirm('确定诊断完成?', '提示', {
        confirmButtonText: '确认',
        cancelButtonText: '取消',
        type: 'warning',
      })
    } catch {
      return
    }
    busy.finish = true
    try {
      const res = await updateOutpatientStatus({ id: receptionId.value, status: 2 })
      if (!answered(res)) return
      await h.reloadQueue()
      await loadVisit()
      const row = patient.value
      if (row && h.record()) await insurance.uploadDiagnoses(row, record.form, form)
    } finally {
      busy.finish = false
    }
  }

  async function reopen(): Promise<void> {
    if (receptionId.value === '') return
    busy.reopen = true
    try {
      const res = await updateOutpatientStatus({ id: receptionId.value, status: 1 })
      if (!answered(res)) return
      await h.reloadQueue()
      await loadVisit()
    } finally {
      busy.reopen = false
    }
  }

  /** What the history pane quotes into the open visit. */
  function quote(kind: QuoteKind, data: unknown): void {
    const b = h.blocks
    if (kind === 'record') {
      const q = data as QuotedRecord
      record.form = q.caseContent
      record.caseType = q.caseType
      h.record()?.clearVitalSignsValidation()
      Object.assign(form, q.form)
      doctorAdvice.value = q.doctorAdvice
    } else if (kind === 'west') b.quoteWestern(data as VisitLine[])
    else if (kind === 'infusion') b.quoteInfusion(data as (VisitLine & { list: VisitLine[] })[])
    else if (kind === 'ch')
      b.quoteChinese(data as { prescriptionItems: VisitLine[]; extendContent: Record<string, unknown> })
    else b.quoteServices(data as Record<string, VisitLine[]>)
  }

  return {
    quote,
    patient,
    receptionId,
    visitStatus,
    code,
    clinicTime,
    form,
    record,
    doctorAdvice,
    busy,
    insurance,
    select,
    save,
    finish,
    reopen,
    reset,
  }
}
