// The temperature sheet on its own over a fixed week: the view sheet (our own drawing) and the
// print sheet drawn by the kit the page loads from /vendor, as the vital-signs panel will host them.
import { h, ref, type VNode } from 'vue'
import TemperatureChart from '@/records/components/TemperatureChart.vue'
import TemperatureChartEcharts from '@/records/components/TemperatureChartEcharts.vue'
import { toSheetData } from '@/records/utils/sheetData'
import type { ChartAnswer, ChartDay } from '@/records/types'

type Widget = (p: URLSearchParams) => () => VNode

/** Loads a vendor file the way the page's markup does: a style sheet link or a classic script. */
export function load(tag: 'link' | 'script', path: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const e = document.createElement(tag)
    if (e instanceof HTMLLinkElement) {
      e.rel = 'stylesheet'
      e.href = path
    } else {
      e.src = path
    }
    e.onload = () => resolve()
    e.onerror = () => reject(new Error(`${path} did not load`))
    document.head.appendChild(e)
  })
}

/** A week from ?begin= (default 2026-12-10): a fever on day 2 with cooling, an operation, pressures. */
function week(begin: string): ChartAnswer {
  const [y, m, d] = begin.split('-').map(Number)
  const day = (i: number) => new Date(Date.UTC(y, m - 1, d + i)).toISOString().slice(0, 10)
  const days: ChartDay[] = Array.from({ length: 7 }, (_, i) => ({
    date: day(i),
    admissionDay: i + 1,
    points: [
      { measureTime: `${day(i)} 06:00:00`, tempAxillary: 36.6 + (i % 3) / 10, pulse: 78 + i, breathing: 18 },
      { measureTime: `${day(i)} 14:00:00`, tempOral: 36.9, tempAnal: 37.3, pulse: 84, heartRate: 88 },
    ],
    bloodPressure1: '120/80',
    bloodPressure2: i % 2 ? '126/84' : '',
    intakeValue: 1500,
    outputValue: 1200,
    stoolValue: 1,
    weight: 65,
  }))
  days[1].points!.push({ measureTime: `${day(1)} 18:00:00`, tempAxillary: 39.2, coolingTempAfter: 37.8 })
  days[2].points!.push({ measureTime: `${day(2)} 10:00:00`, measureStatus: '1' })
  return {
    days,
    events: [
      { eventType: 1, eventTime: `${day(0)} 09:40:00` },
      { eventType: 3, eventTime: `${day(3)} 08:00:00` },
    ],
    hspName: '<b>示例医院</b>',
  }
}

/** ?widget=temperature-print&begin=YYYY-MM-DD: the print sheet once the kit has loaded; #tc-ready. */
const printWidget: Widget = (p) => {
  const ready = ref('')
  const sheet = toSheetData(week(p.get('begin') ?? '2026-12-10'), '')
  const patient = {
    patientName: '张三',
    gender: 1,
    age: '45',
    bedNo: '12',
    admissionDate: `${sheet.dates[0]} 09:40:00`,
  }
  Promise.all([load('link', '/vendor/tempchart.all.css'), load('script', '/vendor/tempchart.min.js')])
    .then(() => load('script', '/vendor/tempchart.tooltip.js'))
    .then(
      () => (ready.value = 'loaded'),
      (e: unknown) => (ready.value = String(e)),
    )
  return () =>
    h('div', { id: 'temperature-print' }, [
      h('output', { id: 'tc-ready' }, ready.value),
      ready.value === 'loaded' ? h(TemperatureChart, { data: sheet, patient, scale: 1 }) : null,
    ])
}

/** ?widget=temperature-view&begin=YYYY-MM-DD: the view sheet. */
const viewWidget: Widget = (p) => {
  const sheet = toSheetData(week(p.get('begin') ?? '2026-12-10'), '')
  const patient = {
    patientName: '张三',
    gender: 1,
    age: '45',
    bedNo: '12',
    admissionDate: `${sheet.dates[0]} 09:40:00`,
  }
  return () => h('div', { id: 'temperature-view' }, [h(TemperatureChartEcharts, { data: sheet, patient })])
}

export const temperatureSheetWidgets: Record<string, Widget> = {
  'temperature-print': printWidget,
  'temperature-view': viewWidget,
}
