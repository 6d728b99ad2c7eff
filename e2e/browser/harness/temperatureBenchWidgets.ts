// ?widget=temperature-bench: the timings of the temperature sheet for bench/web/temperature.mjs, in
// #tc-bench as JSON once done. A full week has every slot of every day filled with every measure;
// each mode draws it (first draw and redraws, each timed to the next painted frame), and 30 days
// are paged by week as the pager does. toSheetData is timed on its own over the same week.
import { defineComponent, h, nextTick, ref, shallowRef, type VNode } from 'vue'
import TemperatureChart from '@/records/components/TemperatureChart.vue'
import TemperatureChartEcharts from '@/records/components/TemperatureChartEcharts.vue'
import { toSheetData } from '@/records/utils/sheetData'
import type { ChartAnswer, ChartDay, ChartEvent, SheetData } from '@/records/types'
import { load } from './temperatureSheetWidgets'

const SLOTS = [2, 6, 10, 14, 18, 22]
const BEGIN = '2026-11-01'
const dayText = (i: number) => new Date(Date.UTC(2026, 10, 1 + i)).toISOString().slice(0, 10)

/** `count` days from BEGIN + `from`, every slot measured in full; an operation every ten days. */
function answer(from: number, count: number): ChartAnswer {
  const days: ChartDay[] = Array.from({ length: count }, (_, k) => {
    const i = from + k
    const d = dayText(i)
    return {
      date: d,
      admissionDay: i + 1,
      points: SLOTS.map((hour, s) => ({
        measureTime: `${d} ${String(hour).padStart(2, '0')}:00:00`,
        tempOral: 36.2 + ((i * 7 + s) % 25) / 10,
        tempAxillary: 36 + ((i * 3 + s) % 25) / 10,
        tempAnal: 36.5 + ((i + s) % 25) / 10,
        coolingTempAfter: s === 3 ? 37 : null,
        pulse: 70 + ((i + s * 9) % 120),
        heartRate: 72 + ((i + s * 7) % 120),
        breathing: 16 + (s % 6),
        painScore: 1 + ((i + s) % 10),
      })),
      bloodPressure1: '120/80',
      bloodPressure2: '126/84',
      intakeValue: 2000,
      outputValue: 1500,
      stoolValue: 1,
      weight: 65.5,
      height: 172,
      oxygenFlag: 1,
    }
  })
  const events: ChartEvent[] = [{ eventType: 1, eventTime: `${dayText(0)} 09:40:00` }]
  for (let i = 3; i < from + count; i += 10)
    events.push({ eventType: 3, eventTime: `${dayText(i)} 09:40:00` })
  return { days, events, hspName: '示例医院', beginDate: dayText(from) }
}

const frame = () => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())))
const patient = { patientName: '张三', gender: 1, age: '45', bedNo: '12', admissionDate: `${BEGIN} 09:40:00` }

const stats = (ms: number[]) => {
  const sorted = [...ms].sort((a, b) => a - b)
  return { median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1], runs: ms.length }
}

export const temperatureBenchWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'temperature-bench': () => {
    const result = ref('')
    const mode = ref<'view' | 'print' | ''>('')
    const sheet = shallowRef<SheetData>(toSheetData(answer(0, 7), ''))
    const Sheet = defineComponent(
      () => () =>
        mode.value === 'view'
          ? h(TemperatureChartEcharts, { data: sheet.value, patient })
          : mode.value === 'print'
            ? h(TemperatureChart, { data: sheet.value, patient, scale: 1 })
            : null,
    )
    /** From a chart answer to a painted page in the current mode. */
    async function show(a: ChartAnswer) {
      const t0 = performance.now()
      sheet.value = toSheetData(a, '')
      await nextTick()
      await nextTick()
      await frame()
      return performance.now() - t0
    }
    async function run() {
      await load('link', '/vendor/tempchart.all.css')
      await load('script', '/vendor/tempchart.min.js')
      const full = answer(0, 7)
      const convert: number[] = []
      for (let i = 0; i < 50; i++) {
        const t0 = performance.now()
        toSheetData(full, '')
        convert.push(performance.now() - t0)
      }
      const out: Record<string, unknown> = { toSheetData: stats(convert) }
      /** Mounts the mode's sheet over the full week, timed to the painted frame. */
      async function mount(m: 'view' | 'print') {
        mode.value = ''
        await frame()
        const t0 = performance.now()
        sheet.value = toSheetData(full, '')
        mode.value = m
        await nextTick()
        await nextTick()
        await frame()
        return performance.now() - t0
      }
      // The first mount of each mode, its code run for the first time, then a mount once warm.
      const cold = { view: await mount('view'), print: await mount('print') }
      for (const m of ['view', 'print'] as const) {
        const firstDraw = await mount(m)
        const redraws: number[] = []
        for (let i = 0; i < 10; i++) redraws.push(await show(answer(i % 2 ? 0 : 7, 7)))
        const month = answer(0, 30)
        const pages: number[] = []
        for (let p = 0; p * 7 < 30; p++) {
          const days = month.days!.slice(p * 7, p * 7 + 7)
          pages.push(await show({ ...month, days, beginDate: days[0].date }))
        }
        const drawn =
          m === 'view'
            ? document.querySelectorAll('.chart-echarts canvas').length
            : document.querySelectorAll('#svgCenter circle').length
        out[m] = { cold: cold[m], firstDraw, redraw: stats(redraws), pages, drawn }
      }
      result.value = JSON.stringify(out)
    }
    void run().catch((e: unknown) => (result.value = JSON.stringify({ error: String(e) })))
    return () => h('div', [h('output', { id: 'tc-bench' }, result.value), h(Sheet)])
  },
}
