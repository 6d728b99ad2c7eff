import { describe, expect, it } from 'vitest'
import { buildChartOption, jumpColumns, pulseOnTemperature, tooltipText } from '@/records/utils/chartOption'
import { bottomRows, headerItems, scaleRows, sheetTitle } from '@/records/utils/sheetView'
import { toSheetData } from '@/records/utils/sheetData'
import { normalizePatientBrief } from '@/shell/utils/patientBrief'
import type { ChartDay, ChartVital } from '@/records/types'

/** A sheet of one week whose first day has the given readings. */
function sheetOf(points: ChartVital[], events = [] as { eventType: number; eventTime: string }[]) {
  const days: ChartDay[] = Array.from({ length: 7 }, (_, i) => ({ date: `2026-12-${10 + i}`, points: [] }))
  days[0].points = points
  return toSheetData({ days, events }, '')
}
const at = (hour: number, v: ChartVital): ChartVital => ({ measureTime: `2026-12-10 ${hour}:00:00`, ...v })

type Series = {
  name: string
  data: (number | null)[]
  markPoint?: { data: { coord: number[] }[] }
  markLine?: { data: unknown[] }
}
const seriesOf = (option: ReturnType<typeof buildChartOption>, name: string) =>
  (option.series as unknown as Series[]).find((s) => s.name === name)

describe('the red v of a jump', () => {
  it.each([
    [[36.8, 38.5], [1]],
    [[38.9, 36.8], [1]],
    [[36.8, 37.5], []],
    [
      [36.8, 38.3, 36.3],
      [1, 2],
    ],
    [[37, null, 35], [2]],
  ])('%j marks %j', (values, columns) => expect(jumpColumns(values)).toEqual(columns))

  it('compares the first reading of each position, cooling values left out', () => {
    const option = buildChartOption(
      sheetOf([
        at(2, { tempOral: 36.8 }),
        at(6, { tempAxillary: 38.5, coolingTempAfter: 36.9 }),
        at(6, { tempAnal: 36 }),
      ]),
    )
    expect(seriesOf(option, '口温')!.markPoint!.data.map((m) => m.coord)).toEqual([[1, 38.5]])
  })
})

describe('the curves', () => {
  it('rings a pulse that meets a temperature and caps a pulse above 180 with an arrow', () => {
    expect(pulseOnTemperature(100)).toBe(38)
    const option = buildChartOption(
      sheetOf([
        at(2, { tempAxillary: 38.0, pulse: 100 }),
        at(6, { tempOral: 37, pulse: 100 }),
        at(10, { pulse: 190 }),
      ]),
    )
    expect(seriesOf(option, '体温脉搏重叠')!.data.slice(0, 3)).toEqual([38, null, null])
    expect(seriesOf(option, '脉搏')!.data.slice(0, 3)).toEqual([100, 100, 180])
    expect(seriesOf(option, '脉搏')!.markPoint!.data.map((m) => m.coord)).toEqual([[2, 180]])
    expect(seriesOf(option, '心率')).toBeUndefined()
  })

  it('draws cooling with a dashed line from the reading, breaks the curve at status marks', () => {
    const option = buildChartOption(
      sheetOf([
        at(2, { tempAxillary: 39.4, coolingTempAfter: 38.1, heartRate: 120 }),
        at(6, { tempAxillary: 37, measureStatus: '2' }),
        at(10, { tempAxillary: 37.2 }),
      ]),
    )
    expect(seriesOf(option, '物理降温')!.data.slice(0, 2)).toEqual([38.1, null])
    expect(seriesOf(option, '物理降温')!.markLine!.data).toEqual([
      [{ coord: [0, 39.4] }, { coord: [0, 38.1] }],
    ])
    expect(seriesOf(option, '腋温')!.data.slice(0, 3)).toEqual([39.4, null, 37.2])
    expect(seriesOf(option, '心率')!.data[0]).toBe(120)
  })

  it('writes events downwards at 41 ℃ in red and other marks at 35 ℃', () => {
    const option = buildChartOption(
      sheetOf(
        [at(6, { tempOral: -1 }), at(10, { measureStatus: '3' })],
        [{ eventType: 1, eventTime: '2026-12-10 09:40:00' }],
      ),
    )
    const marks = (
      seriesOf(option, '事件')!.markPoint!.data as unknown as {
        coord: number[]
        label: { formatter: string; color: string }
      }[]
    ).map((m) => [m.coord, m.label.formatter, m.label.color])
    expect(marks).toEqual([
      [[1, 35], '不\n升', '#0000ff'],
      [[2, 35], '请\n假', '#333333'],
      [[2, 41], '入\n院\n于\n九\n时\n四\n十\n分', '#ff0000'],
    ])
  })

  it('lists the slot hour and the series with values in the tooltip', () => {
    const text = tooltipText([
      { seriesName: '口温', name: '6', value: 37.2 },
      { seriesName: '脉搏', name: '6', value: null },
      { seriesName: '物理降温', name: '6', value: 36.5 },
    ])
    expect(text).toBe('6时\n口温：37.2')
  })
})

describe('the view sheet’s texts', () => {
  it('builds the title, the header line, the scale and the bottom rows', () => {
    const sheet = toSheetData(
      {
        days: [
          {
            date: '2026-12-10',
            bloodPressure1: '120/80',
            bloodPressure2: '130/85',
            oxygenFlag: '1',
            oxygenFlow: 2,
          },
        ],
        skinTestDrug: '青霉素',
        skinTestResult: '2',
      },
      '示例医院',
    )
    expect(sheetTitle(sheet)).toBe('示例医院 体温单')
    expect(sheetTitle({ ...sheet, data: { ...sheet.data, hspName: '' } })).toBe('体 温 单')
    const brief = normalizePatientBrief({
      id: 7,
      patientName: '张三',
      gender: 1,
      admissionDate: '2026-12-10 09:40:00',
    })
    const items = headerItems(brief, sheet)
    expect(items.map((i) => i.label + i.text).slice(-3)).toEqual([
      '病案号：7',
      '皮试：青霉素（阳性）',
      '吸氧：鼻导管 2L/min',
    ])
    expect(items.find((i) => i.label === '皮试：')!.positive).toBe(true)
    expect(items.find((i) => i.label === '入院日期：')!.text).toBe('2026-12-10 09:40:00')
    expect(scaleRows.filter((r) => r.pulse).map((r) => [r.pulse, r.temperature])).toEqual([
      ['180', '42'],
      ['160', '41'],
      ['140', '40'],
      ['120', '39'],
      ['100', '38'],
      ['80', '37'],
      ['60', '36'],
      ['40', '35'],
    ])
    const rows = bottomRows(sheet)
    expect(rows.map((r) => r.title)).toEqual([
      '大便次数(次)',
      '总入量(ml)',
      '总出量(ml)',
      '血压(mmHg)',
      '体重(kg)',
      '身高(cm)',
    ])
    expect(rows[3].cells[0]).toEqual(['120/80', '130/85'])
    expect(rows[0].cells).toHaveLength(7)
    // Rows named the short way are found too.
    const short = bottomRows({ ...sheet, dayMap: { "{name:'入量',units:'ml'}": ['800'] } })
    expect(short[1].cells[0]).toEqual(['800'])
  })
})
