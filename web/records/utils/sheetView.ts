// Texts of the view sheet around its curves: the header line, the scale labels and the day rows.
import { parseRowKey } from '@/records/utils/sheetData'
import type { PatientBriefView } from '@/shell/types'
import type { SheetData } from '@/records/types'

export interface HeaderItem {
  label: string
  text: string
  positive?: boolean
}

const orEmpty = (v: string) => (v === '-' ? '' : v)

/** The title: the hospital's name and " 体温单", else the spaced title. */
export const sheetTitle = (sheet: SheetData) =>
  sheet.data.hspName ? `${sheet.data.hspName} 体温单` : '体 温 单'

/** The header line: the patient's fields, then skin test, allergy and oxygen where given. */
export function headerItems(brief: PatientBriefView, sheet: SheetData): HeaderItem[] {
  const d = sheet.data
  const items: HeaderItem[] = [
    { label: '姓名：', text: orEmpty(brief.name) },
    { label: '性别：', text: brief.genderLabel },
    { label: '年龄：', text: brief.ageText },
    { label: '入院日期：', text: brief.admissionDateRaw || orEmpty(brief.admissionDate) },
    { label: '科别：', text: orEmpty(brief.deptName) },
    { label: '床号：', text: orEmpty(brief.bedDisplay) },
    { label: '住院号：', text: orEmpty(brief.inpatientNo) },
    { label: '病案号：', text: brief.patientId },
  ]
  if (d.skinTestDrug) {
    items.push({
      label: '皮试：',
      text: d.skinTestResultLabel ? `${d.skinTestDrug}（${d.skinTestResultLabel}）` : d.skinTestDrug,
      positive: d.skinTestResult === '2',
    })
  }
  if (d.drugAllergy) items.push({ label: '过敏史：', text: d.drugAllergy })
  if (d.oxygenFlag && d.oxygenFlag !== '0') {
    items.push({
      label: '吸氧：',
      text: `${d.oxygenFlagLabel}${d.oxygenFlow ? ` ${d.oxygenFlow}L/min` : ''}`,
    })
  }
  return items
}

export interface ScaleRow {
  pulse: string
  temperature: string
}

/** The 35 rows of the curves' scale: labelled on every fifth row and on the last. */
export const scaleRows: ScaleRow[] = Array.from({ length: 35 }, (_, i) => {
  const labelled = i % 5 === 0 || i === 34
  return {
    pulse: labelled ? String(i === 34 ? 40 : 180 - (i / 5) * 20) : '',
    temperature: labelled ? String(i === 34 ? 35 : 42 - i / 5) : '',
  }
})

/** The rows under the curves: name, unit, the day row's names in dayMap, split in two halves. */
const BOTTOM_ROWS = [
  { name: '大便次数', units: '次', names: ['大便次数', '大便'] },
  { name: '总入量', units: 'ml', names: ['总入量', '入量'] },
  { name: '总出量', units: 'ml', names: ['总出量', '出量'] },
  { name: '血压', units: 'mmHg', names: ['血压'], halves: true },
  { name: '体重', units: 'kg', names: ['体重'] },
  { name: '身高', units: 'cm', names: ['身高'] },
]

export interface BottomRow {
  title: string
  halves: boolean
  /** One entry per day; for split rows the two halves. */
  cells: string[][]
}

export function bottomRows(sheet: SheetData): BottomRow[] {
  const days = Math.max(7, sheet.dates.length)
  const byName = new Map(Object.entries(sheet.dayMap).map(([key, row]) => [parseRowKey(key).name, row]))
  return BOTTOM_ROWS.map((r) => {
    const row = r.names.map((n) => byName.get(n)).find(Boolean) ?? []
    const cells = Array.from({ length: days }, (_, i) => {
      const text = row[i] ?? ''
      if (!r.halves) return [text]
      const [first = '', second = ''] = text.split('\n')
      return [first, second]
    })
    return { title: `${r.name}(${r.units})`, halves: Boolean(r.halves), cells }
  })
}
