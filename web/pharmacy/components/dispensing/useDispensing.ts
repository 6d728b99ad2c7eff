// The state of the outpatient dispensing page: the chosen record, its patient header, its detail
// and operation log (each loaded on its own, so one failing leaves the others), the ticked lines and
// the trace codes the pharmacist looked at, which travel with the dispensing.
import { computed, reactive, ref, shallowRef } from 'vue'
import { answered, toast } from '@/shell/utils/feedback'
import { getChargeTraceCodeList, type TraceCodeEntry } from '@/front-desk/api/charge'
import { getDispense, getDispenseRecordList, getMedicalRecordInfo } from '@/pharmacy/api/dispense'
import type {
  DispenseGroup,
  DispenseLine,
  DispenseOperation,
  DispenseRecord,
  MedicalRecordInfo,
} from '@/pharmacy/dispensing/types'
import { initiallyTicked, optionalNumber, serviceSummary } from '@/pharmacy/utils/dispense'
import type { Id } from '@/shell/types'

export interface DispenseDetail {
  auditStatus?: number
  deployStatus?: number
  dispenseStatus?: number
  doctorAdvice: string
  groups: DispenseGroup[]
}

/** With nothing chosen the page shows one empty group and no states. */
const emptyDetail = (): DispenseDetail => ({ doctorAdvice: '', groups: [{}] })

const hasRegistration = (row: DispenseRecord) => {
  const id = row.registrationId
  return id !== null && id !== undefined && String(id) !== '' && String(id) !== '0'
}

export function useDispensing() {
  const record = shallowRef<DispenseRecord | null>(null)
  const header = shallowRef<MedicalRecordInfo | null>(null)
  const detail = reactive<DispenseDetail>(emptyDetail())
  const log = shallowRef<DispenseOperation[]>([])
  const ticked = ref<Id[]>([])
  /** codes of the lines whose trace-code dialog was confirmed, by line id */
  const edited = new Map<Id, TraceCodeEntry[]>()

  const summary = computed(() => serviceSummary(detail.groups.filter((g) => g.dispenseProjectList)))
  const current = (id: Id) => record.value !== null && record.value.id === id

  async function loadHeader(row: DispenseRecord) {
    if (!hasRegistration(row)) {
      header.value = { ...row }
      return
    }
    try {
      const res = await getMedicalRecordInfo({ registrationId: row.registrationId as Id })
      if (!current(row.id) || !answered(res, '请求失败')) return
      const base = {
        patientName: row.patientName,
        age: row.age,
        mobile: row.mobile,
        genderName: row.genderName,
      }
      header.value = { gender: row.gender, ...base, ...(res.result ?? {}) }
    } catch {
      toast.error('获取病历信息失败，请稍后重试')
    }
  }

  async function loadDetail(id: Id) {
    try {
      const res = await getDispense(id)
      if (!current(id) || !answered(res, '请求失败')) return
      const r = res.result ?? ({} as DispenseRecord)
      const groups = r.dispenseGroupList ?? []
      Object.assign(detail, {
        auditStatus: optionalNumber(r.auditStatus),
        deployStatus: optionalNumber(r.deployStatus),
        dispenseStatus: optionalNumber(r.dispenseStatus),
        doctorAdvice: r.doctorAdvice ?? '',
        groups,
      })
      edited.clear()
      ticked.value = initiallyTicked(groups)
    } catch {
      toast.error('获取发药详情失败，请稍后重试')
    }
  }

  async function loadLog(id: Id) {
    try {
      const res = await getDispenseRecordList({ id })
      if (!current(id) || !answered(res)) return
      log.value = Array.isArray(res.result) ? res.result : []
    } catch {
      toast.error('获取操作记录失败，请稍后重试')
    }
  }

  function choose(row: DispenseRecord | null) {
    record.value = row
    edited.clear()
    ticked.value = []
    log.value = []
    if (!row) {
      header.value = null
      Object.assign(detail, { auditStatus: undefined, deployStatus: undefined, dispenseStatus: undefined })
      Object.assign(detail, emptyDetail())
      return
    }
    void loadHeader(row)
    void loadDetail(row.id)
    void loadLog(row.id)
  }

  /** After an action: the detail and the log again. */
  async function reload() {
    const row = record.value
    if (!row) return
    await Promise.all([loadDetail(row.id), loadLog(row.id)])
  }

  /** Fetches a line's codes from its charge line; true when the dialog may open. */
  async function fetchTraceCodes(line: DispenseLine): Promise<boolean> {
    try {
      const res = await getChargeTraceCodeList({ projectId: line.sourceId ?? '' })
      if (!answered(res)) return false
      line.traceCodeList = Array.isArray(res.result) ? res.result : []
      return true
    } catch {
      toast.error('获取追溯码列表失败，请稍后重试')
      return false
    }
  }

  function keepTraceCodes(line: DispenseLine, list: TraceCodeEntry[]) {
    line.traceCodeList = list
    edited.set(line.id, list)
  }

  return {
    record,
    header,
    detail,
    log,
    ticked,
    edited,
    summary,
    choose,
    reload,
    fetchTraceCodes,
    keepTraceCodes,
  }
}
