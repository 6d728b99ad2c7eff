// The print sheet: the sheet data as the temperature-chart kit reads it, and the corrections the
// program makes to what the kit draws (the kit's own drawing rules are its business; we rely only on
// the block, the date row, the named rows and the titled temperature marks of its SVG).
import { normalizePatientBrief } from '@/shell/utils/patientBrief'
import { KIT_DROPPED_MARKS, temperatureKinds } from '@/records/constants/temperature'
import { columnOf } from '@/records/utils/sheetData'
import type { SheetData, SheetPatient, SheetPoint, SheetPointLists, TemperatureKind } from '@/records/types'

const SVG_NS = 'http://www.w3.org/2000/svg'
export const KIT_WIDTH = 791
const COLUMN_WIDTH = 15
const PX_PER_DEGREE = 75
const BLUE = '#0000ff'

type KitPoint = SheetPoint & { dataTime: string }
export type KitData = Omit<SheetData, 'pointTime' | 'patientList'> & {
  patientList: SheetPatient
  pointTime: Record<keyof SheetPointLists | 'tt' | 'xl' | 'mb' | 'hzfx', KitPoint[]>
}

const padTo = (values: string[], n: number) => [
  ...values,
  ...Array<string>(Math.max(0, n - values.length)).fill(''),
]

const withTime = (points: SheetPoint[]): KitPoint[] => points.map((p) => ({ ...p, dataTime: p.measureTime }))

/** The patient block the kit prints. */
export function kitPatient(patient: unknown): SheetPatient {
  const record = (patient && typeof patient === 'object' ? patient : {}) as Record<string, unknown>
  const brief = normalizePatientBrief(record)
  const orEmpty = (v: string) => (v === '-' ? '' : v)
  return {
    name: orEmpty(brief.name),
    sex: brief.genderLabel,
    age: brief.ageText,
    bedNo: typeof record.bedNo === 'string' && record.bedNo ? record.bedNo : brief.bedNo,
    inpNo: orEmpty(brief.inpatientNo),
    admissionDateTime: orEmpty(brief.admissionDate),
    endemicName: orEmpty(brief.deptName),
    medicalHao: '',
  }
}

/** The sheet data adapted for the kit: its list names, its times, its seven-day page. */
export function adaptForKit(sheet: SheetData, patient: unknown): KitData {
  const p = sheet.pointTime
  const events: KitPoint[] = p.eventDatas
    .filter((e) => !KIT_DROPPED_MARKS.includes(String(e.value)))
    .map((e) => ({
      ...e,
      dataTime: e.eventTime || e.measureTime,
      value: e.typeLabel ? e.typeLabel : e.value,
    }))
  const lists = {
    wd: withTime(p.wd),
    pulse: withTime(p.pulse),
    heartRate: withTime(p.heartRate),
    painScore: withTime(p.painScore),
    breathing: withTime(p.breathing),
    respiratorDatas: withTime(p.respiratorDatas),
    eventDatas: events,
  }
  const dayMap: Record<string, string[]> = {}
  for (const [key, row] of Object.entries(sheet.dayMap)) dayMap[key] = padTo(row, 7)
  return {
    ...sheet,
    patientList: kitPatient(patient),
    breathingList: padTo(sheet.breathingList, 42),
    dayList: padTo(sheet.dayList, 7),
    dayOps: padTo(sheet.dayOps, 7),
    dates: padTo(sheet.dates, 7),
    dayMap,
    pointTime: { ...lists, tt: lists.painScore, xl: lists.heartRate, mb: lists.pulse, hzfx: lists.breathing },
  }
}

/** The lines of a cell: its text split at its line breaks. */
function cellLines(cell: Element): string[] {
  const lines = ['']
  for (const node of Array.from(cell.childNodes)) {
    if (node.nodeName === 'BR') lines.push('')
    else lines[lines.length - 1] += node.textContent ?? ''
  }
  return lines.flatMap((l) => l.split('\n'))
}

/** Blood-pressure cells of two lines become two halves side by side. */
function splitPressureCells(root: Element) {
  const row = Array.from(root.querySelectorAll('tr')).find((tr) =>
    (tr.cells[0]?.textContent ?? '').trim().startsWith('血压'),
  )
  if (!row) return
  for (const cell of Array.from(row.cells).slice(1)) {
    const lines = cellLines(cell)
    if (lines.length !== 2) continue
    cell.replaceChildren()
    const pair = document.createElement('div')
    pair.className = 'bp-pair'
    for (const line of lines) {
      const half = document.createElement('div')
      half.className = 'bp-half'
      half.textContent = line
      pair.appendChild(half)
    }
    cell.appendChild(pair)
  }
}

function relabelDates(root: Element, labels: string[]) {
  const row = root.querySelector('#dateTR') as HTMLTableRowElement | null
  if (!row) return
  Array.from(row.cells)
    .slice(1, -1)
    .forEach((cell, i) => (cell.textContent = labels[i] ?? ''))
}

interface Mark {
  kind: string
  value: number
  y: number
}

const kindNames = Object.values(temperatureKinds) as string[]
const TITLE = /^(口温|腋温|肛温)：(-?\d+(?:\.\d+)?)/

/** The title of an SVG shape: its <title> child, else its title attribute. */
function titleOf(e: Element): string {
  const child = Array.from(e.children).find((c) => c.localName === 'title')
  return child?.textContent ?? e.getAttribute('title') ?? ''
}

/** The kit's titled temperature marks, by x (rounded to tenths). */
function marksByX(svg: Element): Map<number, Mark[]> {
  const out = new Map<number, Mark[]>()
  for (const circle of Array.from(svg.querySelectorAll('circle'))) {
    const m = TITLE.exec(titleOf(circle))
    if (!m || !kindNames.includes(m[1])) continue
    const x = Math.round(Number(circle.getAttribute('cx')) * 10) / 10
    const list = out.get(x) ?? []
    list.push({ kind: m[1], value: Number(m[2]), y: Number(circle.getAttribute('cy')) })
    out.set(x, list)
  }
  return out
}

const SHIFTS = [4, -6, 8, -10, 12, -14]

/**
 * Moves y off marks closer than 7 pixels: tries y shifted by +4, -6, +8, -10, +12 and -14 in turn
 * and keeps the first that is clear, else the last.
 */
export function clearOf(y: number, taken: number[]): number {
  const clear = (at: number) => !taken.some((t) => Math.abs(t - at) < 7)
  if (clear(y)) return y
  return y + (SHIFTS.find((s) => clear(y + s)) ?? SHIFTS[SHIFTS.length - 1])
}

function shape(tag: string, attrs: Record<string, string | number>, parent: Element): Element {
  const e = document.createElementNS(SVG_NS, tag)
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v))
  parent.appendChild(e)
  return e
}

/** A temperature mark of our own: axillary a cross, oral a filled dot, anal a ring. */
function drawMark(svg: Element, type: TemperatureKind, x: number, y: number, value: number) {
  const stroke = { stroke: BLUE, 'stroke-width': 2 }
  const group = shape('g', { class: 'mintip' }, svg)
  const title = document.createElementNS(SVG_NS, 'title')
  title.textContent = `${temperatureKinds[type]}：${value}°C`
  if (type === 'yw') {
    shape('line', { x1: x - 4, y1: y - 4, x2: x + 4, y2: y + 4, ...stroke }, group)
    shape('line', { x1: x - 4, y1: y + 4, x2: x + 4, y2: y - 4, ...stroke }, group)
  } else {
    shape(
      'circle',
      { cx: x, cy: y, r: type === 'kw' ? 3 : 4, fill: type === 'kw' ? BLUE : '#ffffff', ...stroke },
      group,
    )
  }
  group.appendChild(title)
}

/** Adds the temperature kinds the kit left out of a column it drew a temperature in. */
function addMissingTemperatures(root: Element, sheet: SheetData) {
  const svg = root.querySelector('#svgCenter')
  if (!svg) return
  const marks = marksByX(svg)
  for (const point of sheet.pointTime.wd) {
    if (point.phValue !== undefined || !point.type) continue
    const column = columnOf(point, sheet.dates)
    if (column < 0) continue
    const x = column * COLUMN_WIDTH + COLUMN_WIDTH / 2
    const here = marks.get(x)
    const kind = temperatureKinds[point.type]
    const value = Number(point.value)
    if (!here?.length || here.some((m) => m.kind === kind)) continue
    const base = here[0]
    const y = clearOf(
      base.y + (base.value - value) * PX_PER_DEGREE,
      here.map((m) => m.y),
    )
    drawMark(svg, point.type, x, y, value)
    here.push({ kind, value, y })
  }
}

/** The corrections of the kit's output inside `element`. */
export function correctKitOutput(element: Element, sheet: SheetData, dateLabels: string[]) {
  splitPressureCells(element)
  relabelDates(element, dateLabels)
  addMissingTemperatures(element, sheet)
}

/**
 * The zoom without a chosen one: the element's width over the sheet's, at most 1.5; an element not
 * laid out yet (width 0) keeps the sheet at its own size rather than shrinking it to nothing.
 */
export const fitZoom = (width: number) => (width > 0 ? Math.min(1.5, width / KIT_WIDTH) : 1)

/** Scales the kit's block from its top centre; the element grows below to hold the larger sheet. */
export function scaleKitSheet(element: HTMLElement, zoom: number) {
  const block = element.querySelector('.temperature-chart') as HTMLElement | null
  if (!block) return
  block.style.transformOrigin = 'top center'
  block.style.transform = `scale(${zoom})`
  element.style.paddingBottom = `${Math.max(0, block.offsetHeight * (zoom - 1))}px`
}
