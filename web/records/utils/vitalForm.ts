// The entry form of one temperature day: its time grid, filling it from a stored record, the save
// check and the record sent to the server.
import { countDays, toText } from '@/shell/utils/format'
import { BEDRIDDEN, NOT_RISING, amountKinds, type AmountKey } from '@/records/constants/temperature'
import { dayOf } from '@/records/utils/sheetDays'

export type Row = Record<string, unknown>

/** The measured values of a grid row, as typed. */
export const MEASURES = [
  'pulse',
  'heartRate',
  'tempOral',
  'tempAxillary',
  'tempAnal',
  'breathing',
  'painScore',
  'coolingTemp',
  'coolingTempAfter',
] as const
export type MeasureKey = (typeof MEASURES)[number]
const TEMPERATURES: MeasureKey[] = ['tempOral', 'tempAxillary', 'tempAnal', 'coolingTemp', 'coolingTempAfter']

export interface VitalRow extends Record<MeasureKey, string> {
  /** The hour followed by "时". */
  label: string
  hour: number
  id?: unknown
  measureStatus: string
  eventType: string
  /** The picked time of the event, "HH:mm". */
  eventTime: string
  eventRemark: string
}

export interface Amount {
  type: string
  value: string
  unit: string
}

export interface VitalForm {
  id?: unknown
  admissionId: unknown
  recordDate: string
  admissionDay: number
  postpartumDay: string
  postoperativeDay: string
  systolicPressure1: string
  diastolicPressure1: string
  systolicPressure2: string
  diastolicPressure2: string
  height: string
  weight: string
  skinTestDrug: string
  skinTestResult: string
  drugAllergy: string
  allergyLevel: string
  specialTreatment: string
  otherRemark: string
  amounts: Record<AmountKey, Amount>
  executeNurseId: string
  executeNurse: string
  startHour: number
  /** Events of the day that found no free grid row (more than six): kept and sent back unchanged. */
  keptEvents: Row[]
}

const pad = (n: number) => String(n).padStart(2, '0')

/** The stored start hour: a value that is no number counts as 0; clamped to 0 to 3. */
export function readOffset(stored: unknown): number {
  const n = Math.trunc(Number(stored))
  return Number.isFinite(n) ? Math.min(3, Math.max(0, n)) : 0
}

/** The six hours of the grid, 4 hours apart from the start hour. */
export const gridHours = (offset: number) => Array.from({ length: 6 }, (_, i) => offset + i * 4)

export function emptyRow(hour: number): VitalRow {
  const row = { label: `${hour}时`, hour, measureStatus: '0', eventType: '', eventTime: '', eventRemark: '' }
  return { ...row, ...(Object.fromEntries(MEASURES.map((k) => [k, ''])) as Record<MeasureKey, string>) }
}

/** The grid of a start hour; rows whose label is also in `keep` keep their values. */
export function buildRows(offset: number, keep: VitalRow[] = []): VitalRow[] {
  return gridHours(offset).map((h) => {
    const kept = keep.find((r) => r.label === `${h}时`)
    return kept ? { ...kept } : emptyRow(h)
  })
}

/** The row whose four hours hold `hour`; hours before the first row belong to the last one. */
export function rowIndexOfHour(hour: number, offset: number): number {
  return Math.floor(((((hour - offset) % 24) + 24) % 24) / 4)
}

const emptyAmounts = () =>
  Object.fromEntries(
    amountKinds.map((k) => [
      k.key,
      { type: k.types ? Object.keys(k.types)[0] : '', value: '', unit: k.units[0] },
    ]),
  ) as Record<AmountKey, Amount>

export function emptyForm(admissionId: unknown, admissionDate: unknown, day: string): VitalForm {
  return {
    admissionId,
    recordDate: day,
    admissionDay: countDays(dayOf(admissionDate), day),
    postpartumDay: '',
    postoperativeDay: '',
    systolicPressure1: '',
    diastolicPressure1: '',
    systolicPressure2: '',
    diastolicPressure2: '',
    height: '',
    weight: '',
    skinTestDrug: '0',
    skinTestResult: '',
    drugAllergy: '',
    allergyLevel: '',
    specialTreatment: '0',
    otherRemark: '',
    amounts: emptyAmounts(),
    executeNurseId: '',
    executeNurse: '',
    startHour: 0,
    keptEvents: [],
  }
}

const shownValue = (v: unknown, temperature: boolean) =>
  temperature && Number(v) === -1 ? NOT_RISING : toText(v)

/** The form and grid of a stored record. */
export function fillForm(record: Row, base: VitalForm): { form: VitalForm; rows: VitalRow[] } {
  const offset = (((Math.trunc(Number(record.startHour)) || 0) % 24) + 24) % 24
  const form: VitalForm = {
    ...base,
    amounts: emptyAmounts(),
    startHour: offset,
    id: record.id,
    keptEvents: [],
  }
  form.admissionId = record.admissionId ?? base.admissionId
  form.recordDate = dayOf(record.recordDate) || base.recordDate
  form.admissionDay = Number(record.admissionDay) || countDays(base.recordDate, form.recordDate)
  for (const k of [
    'postpartumDay',
    'postoperativeDay',
    'systolicPressure1',
    'diastolicPressure1',
    'systolicPressure2',
    'diastolicPressure2',
    'height',
    'drugAllergy',
    'allergyLevel',
    'otherRemark',
    'executeNurse',
  ] as const)
    form[k] = toText(record[k])
  form.weight = Number(record.weight) === -1 ? BEDRIDDEN : toText(record.weight)
  form.skinTestDrug = toText(record.skinTestDrug) || '0'
  form.skinTestResult = form.skinTestDrug === '0' ? '' : toText(record.skinTestResult)
  form.specialTreatment = toText(record.specialTreatment) || '0'
  form.executeNurseId = toText(record.executeNurseId)
  for (const k of amountKinds) {
    const a = form.amounts[k.key]
    if (k.types) a.type = toText(record[`${k.key}Type`]) || a.type
    a.value = toText(record[`${k.key}Value`])
    a.unit = toText(record[`${k.key}Unit`]) || a.unit
  }

  const rows = buildRows(offset)
  for (const v of (record.vitalList as Row[] | undefined) ?? []) {
    const hour = Number(toText(v.measureTime).slice(11, 13))
    const row = rows.find((r) => r.label === `${hour}时`)
    if (!row) continue
    row.id = v.id
    row.measureStatus = toText(v.measureStatus) || '0'
    for (const k of MEASURES) row[k] = shownValue(v[k], TEMPERATURES.includes(k))
  }
  // A row holds one event. An event keeps its own time and shows in the row whose four hours hold
  // it; when that row already has one (two events in one four-hour span), it takes the next free
  // row, the time it shows being its own. Events without a time (其他) take the first row left
  // free. Events beyond the six rows stay apart and are sent back unchanged, so a refill followed
  // by a save loses none.
  const events = ((record.eventList as Row[] | undefined) ?? []).map((e) => ({
    raw: e,
    type: toText(e.eventType),
    time: toText(e.eventTime).slice(11, 16),
    remark: toText(e.remark),
  }))
  const timed = (e: { type: string; time: string }) => e.type !== '9' && e.time !== ''
  const freeFrom = (start: number) =>
    [...rows.keys()].map((i) => rows[(start + i) % rows.length]).find((r) => r.eventType === '')
  for (const e of events.filter(timed).sort((a, b) => a.time.localeCompare(b.time))) {
    const row = freeFrom(rowIndexOfHour(Number(e.time.slice(0, 2)), offset))
    if (row) Object.assign(row, { eventType: e.type, eventTime: e.time })
    else form.keptEvents.push(e.raw)
  }
  for (const e of events.filter((x) => !timed(x))) {
    const row = freeFrom(0)
    if (row)
      Object.assign(row, { eventType: e.type, eventTime: '', eventRemark: e.type === '9' ? e.remark : '' })
    else form.keptEvents.push(e.raw)
  }
  return { form, rows }
}

const isEmpty = (v: unknown) => toText(v).trim() === ''
const rowHasValue = (r: VitalRow) => MEASURES.some((k) => !isEmpty(r[k]))

function outside(value: string, min: number, max: number, special?: string): boolean {
  if (isEmpty(value) || (special && value.includes(special))) return false
  const n = Number(value)
  return !Number.isFinite(n) || n < min || n > max
}

/**
 * The save check: the first refusal as `error`, and a reminder that does not stop the save as
 * `warning`. Measures of rows not measured normally are not checked.
 */
export function checkForm(
  form: VitalForm,
  rows: VitalRow[],
  isNew: boolean,
  admissionDate: unknown,
): { error?: string; warning?: string } {
  if (!form.recordDate) return { error: '请先选择记录日期' }
  if (isEmpty(form.admissionId)) return { error: '缺少住院记录 ID,请选择患者' }
  const limits: [string, string, number, number, string, string?][] = [
    [form.systolicPressure1, '收缩压', 30, 180, 'mmHg'],
    [form.diastolicPressure1, '舒张压', 30, 180, 'mmHg'],
    [form.systolicPressure2, '收缩压2', 30, 180, 'mmHg'],
    [form.diastolicPressure2, '舒张压2', 30, 180, 'mmHg'],
    [form.height, '身高', 30, 250, 'cm'],
    [form.weight, '体重', 0, 500, 'kg', BEDRIDDEN],
  ]
  for (const [value, label, min, max, unit, special] of limits)
    if (outside(value, min, max, special)) return { error: `${label}范围:${min}-${max}${unit}` }
  let warning: string | undefined
  if (isNew && form.recordDate === dayOf(admissionDate) && isEmpty(form.systolicPressure1))
    warning = '入院当日建议测量并填写血压'
  for (const r of rows) {
    if (r.measureStatus !== '0') continue
    const measures: [string, string, number, number, string, string?][] = [
      [r.pulse, '脉搏', 30, 200, '次/分'],
      [r.tempOral, '口表', 34, 43, '℃', NOT_RISING],
      [r.tempAxillary, '腋表', 34, 43, '℃', NOT_RISING],
      [r.tempAnal, '肛表', 34, 43, '℃', NOT_RISING],
      [r.breathing, '呼吸', 8, 60, '次/分'],
    ]
    for (const [value, label, min, max, unit, special] of measures)
      if (outside(value, min, max, special))
        return { error: `${label}(${r.label})范围:${min}-${max}${unit}`, warning }
  }
  return { warning }
}

/** A typed number as sent: empty gives null, the special marks -1. */
function numberOf(value: string, special?: string): number | null {
  if (isEmpty(value)) return null
  if (special && value.includes(special)) return -1
  return Number(value)
}

/** The record sent on save; the nurse of the shift is the chosen one (id and name). */
export function toRecord(form: VitalForm, rows: VitalRow[]): Row {
  const day = form.recordDate
  const record: Row = {
    admissionId: form.admissionId,
    recordDate: day,
    systolicPressure1: numberOf(form.systolicPressure1),
    diastolicPressure1: numberOf(form.diastolicPressure1),
    systolicPressure2: numberOf(form.systolicPressure2),
    diastolicPressure2: numberOf(form.diastolicPressure2),
    height: numberOf(form.height),
    weight: numberOf(form.weight, BEDRIDDEN),
    skinTestDrug: form.skinTestDrug,
    skinTestResult: form.skinTestDrug === '0' ? '' : form.skinTestResult,
    drugAllergy: form.drugAllergy,
    allergyLevel: isEmpty(form.drugAllergy) ? '' : form.allergyLevel,
    specialTreatment: form.specialTreatment,
    otherRemark: form.otherRemark,
    executeNurseId: isEmpty(form.executeNurseId) ? null : form.executeNurseId,
    executeNurse: form.executeNurse,
    startHour: form.startHour,
  }
  if (!isEmpty(form.id)) record.id = form.id
  for (const k of amountKinds) {
    const a = form.amounts[k.key]
    if (k.types) record[`${k.key}Type`] = a.type
    record[`${k.key}Value`] = isEmpty(a.value) ? '' : Number(a.value)
    record[`${k.key}Unit`] = a.unit
  }
  record.vitalList = rows
    .filter((r) => r.measureStatus !== '0' || rowHasValue(r))
    .map((r) => {
      const normal = r.measureStatus === '0'
      const v: Row = { measureTime: `${day} ${pad(r.hour)}:00:00`, measureStatus: r.measureStatus }
      if (!isEmpty(r.id)) v.id = r.id
      for (const k of MEASURES)
        v[k] = normal ? numberOf(r[k], TEMPERATURES.includes(k) ? NOT_RISING : undefined) : null
      return v
    })
  const events: Row[] = rows
    .filter((r) => r.eventType !== '')
    .map((r) =>
      r.eventType === '9'
        ? { admissionId: form.admissionId, eventType: 9, eventTime: null, remark: r.eventRemark }
        : {
            admissionId: form.admissionId,
            eventType: Number(r.eventType),
            // The event is on the record day at the hour and minute picked, whatever its row.
            eventTime: r.eventTime ? `${day} ${r.eventTime}:00` : '',
            remark: '',
          },
    )
  for (const e of form.keptEvents)
    events.push({
      admissionId: form.admissionId,
      eventType: Number(e.eventType),
      eventTime: e.eventTime ?? null,
      remark: toText(e.remark),
    })
  record.eventList = events
  return record
}
