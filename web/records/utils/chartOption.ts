// The view sheet's chart: the ECharts option drawn over the sheet's grid, from the sheet data.
import {
  CURVE_BREAK_MARKS,
  NOT_RISING,
  TEMPERATURE_SLOTS,
  temperatureKinds,
} from '@/records/constants/temperature'
import { columnOf } from '@/records/utils/sheetData'
import type { SheetData, SheetPoint, TemperatureKind } from '@/records/types'

const BLUE = '#0000ff'
const RED = '#ff0000'
const GREY = '#333333'
/** Events written at the top of the curves; every other mark sits at the bottom. */
const TOP_EVENTS = ['入院', '转入', '转出', '手术', '分娩', '出院', '死亡']
const CROSS = 'path://M0,0L8,8M8,0L0,8'

type Cell = number | null
/** Series whose values the tooltip leaves out. */
export const UNLISTED_SERIES = ['物理降温', '体温脉搏重叠', '事件']

/** The page's columns (day × 6 + slot): 42 for a week. */
export const columnCount = (sheet: SheetData) => Math.max(7, sheet.dates.length) * TEMPERATURE_SLOTS.length

/** The first value of each column among `points`. */
function byColumn(points: SheetPoint[], sheet: SheetData, value = (p: SheetPoint) => p.value): Cell[] {
  const out: Cell[] = Array<Cell>(columnCount(sheet)).fill(null)
  for (const p of points) {
    const c = columnOf(p, sheet.dates)
    const v = Number(value(p))
    if (c < 0 || out[c] !== null || Number.isNaN(v)) continue
    out[c] = v
  }
  return out
}

const round1 = (v: number) => Math.round(v * 10) / 10

/** Pulse on the temperature scale: 40 at 35 ℃, 180 at 42 ℃. */
export const pulseOnTemperature = (pulse: number) => round1(33 + pulse / 20)

/**
 * The columns whose temperature gets the red "v": at least 1.5 above or at least 2 below the
 * previous drawn temperature (the first reading of each column, cooling values left out).
 */
export function jumpColumns(temperatures: Cell[]): number[] {
  const out: number[] = []
  let prev: number | null = null
  temperatures.forEach((t, c) => {
    if (t === null) return
    if (prev !== null && (t - prev >= 1.5 - 1e-9 || prev - t >= 2 - 1e-9)) out.push(c)
    prev = t
  })
  return out
}

interface Series {
  name: string
  type: 'line'
  [key: string]: unknown
}

function curve(name: string, data: Cell[], color: string, extra: Record<string, unknown> = {}): Series {
  return {
    name,
    type: 'line',
    data,
    connectNulls: false,
    color,
    itemStyle: { color },
    lineStyle: { color, width: 1.5 },
    symbolSize: 8,
    z: 3,
    ...extra,
  }
}

/** A series of marks only (no line, no points of its own). */
function marks(name: string, data: unknown[], extra: Record<string, unknown> = {}): Series {
  return {
    name,
    type: 'line',
    data: [],
    symbol: 'none',
    silent: true,
    tooltip: { show: false },
    markPoint: { symbol: 'circle', symbolSize: 0, silent: true, animation: false, data },
    ...extra,
  }
}

const label = (formatter: string, color: string, extra: Record<string, unknown> = {}) => ({
  show: true,
  formatter,
  color,
  fontSize: 10,
  ...extra,
})

/** The option of the view sheet's chart. */
export function buildChartOption(sheet: SheetData) {
  const p = sheet.pointTime
  const plain = p.wd.filter((w) => w.phValue === undefined)
  const breaks = new Set(
    p.eventDatas
      .filter((e) => CURVE_BREAK_MARKS.some((m) => String(e.value).includes(m)))
      .map((e) => columnOf(e, sheet.dates)),
  )
  const kind = (type: TemperatureKind) =>
    byColumn(
      plain.filter((w) => w.type === type),
      sheet,
    ).map((v, c) => (breaks.has(c) ? null : v))
  const oral = kind('kw')
  const axillary = kind('yw')
  const anal = kind('gw')
  const drawn = byColumn(plain, sheet)
  const cooled = byColumn(
    p.wd.filter((w) => w.phValue !== undefined),
    sheet,
    (w) => w.phValue ?? NaN,
  )
  const cooledFrom = byColumn(
    p.wd.filter((w) => w.phValue !== undefined),
    sheet,
  )
  const pulse = byColumn(p.pulse, sheet)
  const heartRate = byColumn(p.heartRate, sheet)
  const cap = (values: Cell[]) => values.map((v) => (v === null ? null : Math.min(180, v)))
  const arrows = (values: Cell[]) =>
    values.flatMap((v, c) =>
      v !== null && v > 180
        ? [{ coord: [c, 180], label: label('↑', RED, { fontSize: 12, offset: [10, 0] }) }]
        : [],
    )
  const overlap = pulse.map((v, c) => {
    if (v === null) return null
    const t = pulseOnTemperature(v)
    return [oral[c], axillary[c], anal[c]].some((x) => x !== null && round1(x) === t) ? t : null
  })

  const events = p.eventDatas.flatMap((e) => {
    const c = columnOf(e, sheet.dates)
    const text = String(e.value)
    if (c < 0 || !text) return []
    const top = TOP_EVENTS.some((t) => text.startsWith(t))
    const color = top ? RED : text === NOT_RISING ? BLUE : GREY
    return [
      {
        coord: [c, top ? 41 : 35],
        label: label(text.split('').join('\n'), color, {
          position: top ? 'bottom' : 'bottom',
          lineHeight: 11,
        }),
      },
    ]
  })

  const series: Series[] = [
    curve(temperatureKinds.kw, oral, BLUE, {
      symbol: 'circle',
      symbolSize: 10,
      markPoint: {
        symbolSize: 0,
        silent: true,
        data: jumpColumns(drawn).map((c) => ({
          coord: [c, drawn[c]],
          label: label('v', RED, { fontSize: 12, fontWeight: 'bold', offset: [10, -10] }),
        })),
      },
    }),
    curve(temperatureKinds.yw, axillary, BLUE, {
      symbol: CROSS,
      itemStyle: { color: BLUE, borderColor: BLUE, borderWidth: 3 },
    }),
    curve(temperatureKinds.gw, anal, BLUE, { symbol: 'emptyCircle' }),
    curve('物理降温', cooled, RED, {
      symbol: 'emptyCircle',
      lineStyle: { width: 0 },
      tooltip: { show: false },
      markLine: {
        symbol: 'none',
        silent: true,
        label: { show: false },
        lineStyle: { color: RED, type: 'dashed', width: 1 },
        data: cooled.flatMap((v, c) =>
          v !== null && cooledFrom[c] !== null ? [[{ coord: [c, cooledFrom[c]] }, { coord: [c, v] }]] : [],
        ),
      },
    }),
    curve('体温脉搏重叠', overlap, RED, {
      symbol: 'emptyCircle',
      symbolSize: 16,
      lineStyle: { width: 0 },
      tooltip: { show: false },
    }),
    curve('脉搏', cap(pulse), RED, {
      yAxisIndex: 1,
      symbol: 'circle',
      markPoint: { symbolSize: 0, silent: true, data: arrows(pulse) },
    }),
  ]
  if (heartRate.some((v) => v !== null)) {
    series.push(
      curve('心率', cap(heartRate), RED, {
        yAxisIndex: 1,
        symbol: 'emptyCircle',
        lineStyle: { color: RED, width: 1.5, type: 'dashed' },
        markPoint: { symbolSize: 0, silent: true, data: arrows(heartRate) },
      }),
    )
  }
  series.push(
    curve('疼痛', byColumn(p.painScore, sheet), RED, { xAxisIndex: 1, yAxisIndex: 2, symbol: 'rect' }),
    marks('事件', events),
  )

  const hours = Array.from({ length: columnCount(sheet) }, (_, c) => String(TEMPERATURE_SLOTS[c % 6]))
  const hidden = { show: false }
  const xAxis = (gridIndex: number) => ({
    type: 'category',
    gridIndex,
    data: hours,
    boundaryGap: true,
    axisLine: hidden,
    axisTick: hidden,
    axisLabel: hidden,
    splitLine: hidden,
  })
  const yAxis = (gridIndex: number, min: number, max: number, interval: number) => ({
    type: 'value',
    gridIndex,
    min,
    max,
    interval,
    axisLine: hidden,
    axisTick: hidden,
    axisLabel: hidden,
    splitLine: hidden,
  })
  return {
    animation: false,
    grid: [
      { left: 114, right: 0, top: 22, bottom: 250 },
      { left: 114, right: 0, top: 752, bottom: 20 },
    ],
    xAxis: [xAxis(0), xAxis(1)],
    yAxis: [yAxis(0, 35, 42, 0.2), yAxis(0, 40, 180, 20), yAxis(1, 0, 10, 1)],
    tooltip: {
      trigger: 'axis',
      // Drawn on the canvas: no markup of its own, nothing for the page's policy to refuse.
      renderMode: 'richText',
      formatter: (params: unknown) => tooltipText(params),
    },
    series,
  }
}

interface TipParam {
  seriesName?: string
  name?: string
  value?: unknown
}

/** The slot hour with "时", then one line per listed series that has a value there. */
export function tooltipText(params: unknown): string {
  const list = (Array.isArray(params) ? params : [params]) as TipParam[]
  const lines = list
    .filter(
      (x) => x && !UNLISTED_SERIES.includes(x.seriesName ?? '') && x.value !== null && x.value !== undefined,
    )
    .map((x) => `${x.seriesName}：${String(x.value)}`)
  return [`${list[0]?.name ?? ''}时`, ...lines].join('\n')
}
