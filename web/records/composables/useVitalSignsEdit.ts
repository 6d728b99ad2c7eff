// The entry dialog of a temperature day: opening it (new, edit or read-only), the time grid and its
// start hour, and saving. The nurse of the shift is chosen from the institution's nurses and sent
// with her id; the server records the acting user beside her.
import { computed, reactive, ref, toValue, type MaybeRefOrGetter } from 'vue'
import {
  createTemperatureRecord,
  getDoctorTemperatureRecord,
  getNursingTemperatureRecord,
  updateTemperatureRecord,
} from '@/orders/api/clinical'
import { useStaffList } from '@/shell/composables/useStaffList'
import { succeeded, toast } from '@/shell/utils/feedback'
import { formatLocalDate } from '@/shell/utils/format'
import { logRequestError } from '@/shell/utils/logError'
import { VITAL_SIGNS_OFFSET_KEY } from '@/records/constants/temperature'
import { dayOf } from '@/records/utils/sheetDays'
import {
  buildRows,
  checkForm,
  emptyForm,
  fillForm,
  readOffset,
  toRecord,
  type Row,
  type VitalForm,
  type VitalRow,
} from '@/records/utils/vitalForm'

export interface VitalEditOptions {
  patient: MaybeRefOrGetter<Row | null | undefined>
  /** Nurses read through the nursing station's calls; everybody else through the doctor station's. */
  nurse: MaybeRefOrGetter<boolean>
  onSaved: () => void
}

export interface OpenOptions {
  /** The stored day of a list row (edit or read-only); none for a new day. */
  record?: Row | null
  readonly?: boolean
  defaultDay?: string
}

export function useVitalSignsEdit(options: VitalEditOptions) {
  const staff = useStaffList({ filterByDept: false })
  const nurseOptions = computed(() => staff.staffOptions.value.filter((o) => o.jobName === '护士'))
  const visible = ref(false)
  const readonly = ref(false)
  const saving = ref(false)
  const form = reactive<VitalForm>(emptyForm('', '', formatLocalDate()))
  const rows = ref<VitalRow[]>(buildRows(0))
  const isNew = computed(() => form.id === undefined || form.id === null || form.id === '')
  const title = computed(() =>
    readonly.value ? '体温记录详情' : isNew.value ? '新增体温记录' : '编辑体温记录',
  )

  const patient = () => toValue(options.patient) ?? {}
  const admissionDate = () => patient().admissionDate

  function reset(day: string) {
    const p = patient()
    Object.assign(form, emptyForm(p.admissionId ?? p.id, admissionDate(), day))
    form.id = undefined
    // A new day starts at the start hour last chosen on this machine.
    form.startHour = readOffset(localStorage.getItem(VITAL_SIGNS_OFFSET_KEY))
    const first = nurseOptions.value[0]
    form.executeNurseId = first?.value ?? ''
    form.executeNurse = first?.label ?? ''
    rows.value = buildRows(form.startHour)
  }

  function apply(record: Row) {
    const filled = fillForm(record, { ...form })
    Object.assign(form, filled.form)
    rows.value = filled.rows
  }

  async function open(o: OpenOptions = {}) {
    readonly.value = Boolean(o.readonly)
    if (!readonly.value) await staff.loadStaffOptions()
    reset(o.defaultDay || formatLocalDate())
    visible.value = true
    const row = o.record
    if (!row || row.id === undefined || row.id === null) return
    const full = Boolean(row.recordDate)
    try {
      const read = toValue(options.nurse) ? getNursingTemperatureRecord : getDoctorTemperatureRecord
      const res = await read(row.id as string)
      if (succeeded(res) && res.result) apply(res.result as Row)
      else if (full) {
        apply(row)
        toast.warning('详情加载失败，使用列表数据回填')
      } else toast.warning('列表数据字段不足，请查看详情后编辑')
    } catch (err) {
      logRequestError('读取体温记录失败', err)
      if (full) apply(row)
      else toast.warning('详情加载失败，请稍后重试')
    }
  }

  /** A new record's start hour: stored at once, the rows rebuilt keeping labels that remain. */
  function changeOffset(offset: number) {
    if (!isNew.value || readonly.value) return
    form.startHour = readOffset(offset)
    localStorage.setItem(VITAL_SIGNS_OFFSET_KEY, String(form.startHour))
    rows.value = buildRows(form.startHour, rows.value)
  }

  /** A new record's day recounts the days since admission. */
  function changeDay(day: string) {
    form.recordDate = dayOf(day)
    if (isNew.value)
      Object.assign(form, { admissionDay: emptyForm('', admissionDate(), form.recordDate).admissionDay })
  }

  function chooseNurse(id: string) {
    form.executeNurseId = id
    form.executeNurse = nurseOptions.value.find((o) => o.value === id)?.label ?? ''
  }

  async function save(): Promise<boolean> {
    const { error, warning } = checkForm(form, rows.value, isNew.value, admissionDate())
    if (error) {
      toast.error(error)
      return false
    }
    if (warning) toast.warning(warning)
    const record = toRecord(form, rows.value)
    saving.value = true
    try {
      const res = isNew.value
        ? await createTemperatureRecord(record)
        : await updateTemperatureRecord(form.id as string, record)
      if (!succeeded(res)) {
        toast.error(res?.message || '保存失败')
        return false
      }
      toast.success(isNew.value ? '新增成功' : '更新成功')
      visible.value = false
      options.onSaved()
      return true
    } catch (err) {
      logRequestError('保存体温记录失败', err)
      toast.error('保存失败，请稍后重试')
      return false
    } finally {
      saving.value = false
    }
  }

  return {
    visible,
    readonly,
    saving,
    form,
    rows,
    isNew,
    title,
    nurseOptions,
    open,
    changeOffset,
    changeDay,
    chooseNurse,
    save,
  }
}
