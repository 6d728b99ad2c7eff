// The chart answer of the server as the sheet data both drawings read (one page, normally a week).
import { getSessionObject, SessionKey } from '@/shell/session'
import { pad2, toText } from '@/shell/utils/format'
import type { MerchantStore } from '@/shell/types'
import {
  measureStatusMarks,
  NOT_RISING,
  TEMPERATURE_SLOTS,
  oxygenFlagLabels,
  skinTestDrugLabels,
  skinTestResultLabels,
  BEDRIDDEN,
  temperatureEventLabels,
} from '@/records/constants/temperature'
import {
  computePostOpDays,
  dayOf,
  formatEventText,
  hourOf,
  slotIndex,
  slotOf,
} from '@/records/utils/sheetDays'
import type {
  ChartAnswer,
  ChartDay,
  ChartVital,
  Num,
  SheetData,
  SheetPoint,
  SheetPointLists,
  TemperatureKind,
} from '@/records/types'

/** The key of a day row: the row's name and unit. */
export const rowKey = (name: string, units: string) => `{name:'${name}',units:'${units}'}`

/** The name and unit of a day row's key. */
/**
 * The skin-test drug of the header: its name by the code set ("1" 青霉素, "2" 头孢), a name sent as
 * it is; none for "0" (无) or nothing, so a week without a skin test prints no 皮试.
 */
export function skinTestDrugName(code: unknown): string {
  const c = toText(code ?? '').trim()
  if (c === '' || c === '0') return ''
  return skinTestDrugLabels[c] ?? c
}

export function parseRowKey(key: string): { name: string; units: string } {
  const m = /name:'([^']*)',units:'([^']*)'/.exec(key)
  return m ? { name: m[1], units: m[2] } : { name: key, units: '' }
}

/** The hospital name of the chosen institution. */
export function institutionName(): string {
  const store = getSessionObject<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  return store.organizationName || store.mechanismName || ''
}

const isSetNumber = (v: Num): v is number | string =>
  v !== null && v !== undefined && v !== '' && !Number.isNaN(Number(v))
const setAndNotZero = (v: unknown) => v !== null && v !== undefined && v !== '' && String(v) !== '0'

export const emptyPointLists = (): SheetPointLists => ({
  wd: [],
  pulse: [],
  heartRate: [],
  painScore: [],
  eventDatas: [],
  breathing: [],
  respiratorDatas: [],
})

const place = (date: string, hour: number) => ({ measureTime: `${date} ${pad2(hour)}:00:00`, date, hour })

const temperatureFields: [keyof ChartVital, TemperatureKind][] = [
  ['tempOral', 'kw'],
  ['tempAxillary', 'yw'],
  ['tempAnal', 'gw'],
]
const listFields: [keyof ChartVital, keyof SheetPointLists][] = [
  ['pulse', 'pulse'],
  ['heartRate', 'heartRate'],
  ['painScore', 'painScore'],
  ['breathing', 'breathing'],
  ['respirator', 'respiratorDatas'],
]

/** The points of one measured time, added to `lists`; breathing values also to the slot's cell. */
function addVital(lists: SheetPointLists, cells: string[][], date: string, vital: ChartVital) {
  const hour = hourOf(vital.measureTime)
  if (hour === null) return
  const slot = slotOf(hour)
  const at = place(date, slot)
  const status = measureStatusMarks[toText(vital.measureStatus ?? '')]
  if (status) lists.eventDatas.push({ ...at, value: status })
  for (const [field, type] of temperatureFields) {
    const v = vital[field] as Num
    if (!isSetNumber(v)) continue
    if (Number(v) === -1) {
      lists.eventDatas.push({ ...at, value: NOT_RISING })
      continue
    }
    lists.wd.push({ ...at, type, value: Number(v) })
    const after = vital.coolingTempAfter
    if (type === 'yw' && isSetNumber(after) && Number(after) !== -1) {
      lists.wd.push({ ...at, type, value: Number(v), phValue: Number(after) })
    }
  }
  for (const [field, list] of listFields) {
    const v = vital[field] as Num
    if (!isSetNumber(v)) continue
    lists[list].push({ ...at, value: Number(v) })
    if (field === 'breathing') cells[slot].push(String(v))
  }
}

/** The sheet data of a chart answer. */
export function toSheetData(answer: ChartAnswer, hospital: string = institutionName()): SheetData {
  let days: ChartDay[] = Array.isArray(answer.days) ? answer.days : []
  const events = Array.isArray(answer.events) ? answer.events : []
  let dates = days.map((d) => dayOf(d.date))
  const postOp = computePostOpDays(dates, events)
  const lists = emptyPointLists()
  const breathingList: string[] = []

  days.forEach((day, i) => {
    const cells: string[][] = Array.from({ length: 23 }, () => [])
    for (const vital of Array.isArray(day.points) ? day.points : []) addVital(lists, cells, dates[i], vital)
    for (const slot of TEMPERATURE_SLOTS) breathingList[i * 6 + slotIndex(slot)] = cells[slot].join('\n')
  })
  for (const event of events) {
    const date = dayOf(event.eventTime)
    const hour = hourOf(event.eventTime)
    if (!date || hour === null || !dates.includes(date)) continue
    lists.eventDatas.push({
      ...place(date, slotOf(hour)),
      value: formatEventText(event),
      eventTime: toText(event.eventTime ?? ''),
      typeLabel: temperatureEventLabels[toText(event.eventType ?? '')] ?? '',
    })
  }

  // A death ends the sheet with its day.
  const death = lists.eventDatas
    .filter((p) => String(p.value).includes('死亡'))
    .map((p) => dates.indexOf(p.date))
    .sort((a, b) => a - b)[0]
  if (death !== undefined && death >= 0 && death < dates.length - 1) {
    days = days.slice(0, death + 1)
    dates = dates.slice(0, death + 1)
    breathingList.length = dates.length * 6
    for (const key of Object.keys(lists) as (keyof SheetPointLists)[]) {
      lists[key] = lists[key].filter((p) => dates.includes(p.date))
    }
  }

  const units = answer.dayUnits ?? {}
  const pad = (values: string[]) => [
    ...values,
    ...Array<string>(Math.max(0, dates.length - values.length)).fill(''),
  ]
  const rowOf = (read: (d: ChartDay) => unknown) => pad(days.map((d) => toText(read(d))))
  const dayMap: Record<string, string[]> = {
    [rowKey('血压', 'mmHg')]: pad(
      days.map((d) => {
        const first = toText(d.bloodPressure1 ?? d.bloodPressure ?? '')
        const second = toText(d.bloodPressure2 ?? '')
        return second ? `${first}\n${second}` : first
      }),
    ),
    [rowKey('总入量', units.intake || 'ml')]: rowOf((d) => d.intakeValue),
    [rowKey('总出量', units.output || 'ml')]: rowOf((d) => d.outputValue),
    [rowKey('大便次数', units.stool || '次')]: rowOf((d) => d.stoolValue),
    // -1 is the day the patient was weighed bedridden: both sheets print 卧床.
    [rowKey('体重', 'kg')]: rowOf((d) =>
      Number(d.weight) === -1 && toText(d.weight) !== '' ? BEDRIDDEN : d.weight,
    ),
    [rowKey('身高', 'cm')]: rowOf((d) => d.height),
  }

  const oxygenDay = days.find((d) => setAndNotZero(d.oxygenFlag)) ?? days[0]
  const oxygenFlag = toText(oxygenDay?.oxygenFlag ?? '')
  const skinTestResult = toText(answer.skinTestResult ?? '')
  return {
    data: {
      hspName: answer.hspName || hospital,
      skinTestDrug: skinTestDrugName(answer.skinTestDrug),
      skinTestResult,
      skinTestResultLabel: skinTestResultLabels[skinTestResult] ?? '',
      drugAllergy: toText(answer.drugAllergy ?? ''),
      oxygenFlag,
      oxygenFlagLabel: oxygenFlagLabels[oxygenFlag] ?? '',
      oxygenFlow: toText(oxygenDay?.oxygenFlow ?? ''),
    },
    beginDate: dayOf(answer.beginDate) || dates[0] || '',
    patientList: {},
    dayList: days.map((d) => (setAndNotZero(d.admissionDay) ? toText(d.admissionDay) : '1')),
    dayOps: days.map((d, i) => {
      if (postOp[i]) return postOp[i]
      if (setAndNotZero(d.postoperativeDay)) return toText(d.postoperativeDay)
      if (setAndNotZero(d.postpartumDay)) return toText(d.postpartumDay)
      return ''
    }),
    dates,
    breathingList: Array.from({ length: dates.length * 6 }, (_, i) => breathingList[i] ?? ''),
    dayMap,
    pointTime: lists,
  }
}

/** The points of a list that lie on the page's days, with their column (day index × 6 + slot index). */
export function columnOf(point: SheetPoint, dates: string[]): number {
  const day = dates.indexOf(point.date)
  const slot = slotIndex(point.hour)
  return day < 0 || slot < 0 ? -1 : day * 6 + slot
}
