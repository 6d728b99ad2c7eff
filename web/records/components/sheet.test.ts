import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import TemperatureChart from '@/records/components/TemperatureChart.vue'
import ChartTable from '@/records/components/ChartTable.vue'
import { toSheetData } from '@/records/utils/sheetData'
import type { ChartDay } from '@/records/types'

const kitWindow = window as unknown as { tempData?: unknown; temperatureChart?: unknown }
const days = (): ChartDay[] =>
  Array.from({ length: 7 }, (_, i) => ({ date: `2026-12-${10 + i}`, points: [] }))

afterEach(() => {
  delete kitWindow.temperatureChart
  delete kitWindow.tempData
})

describe('TemperatureChart', () => {
  it('stays empty and says so when the kit is not loaded', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const wrapper = mount(TemperatureChart, { props: { data: toSheetData({ days: days() }, ''), scale: 1 } })
    expect(wrapper.element.children).toHaveLength(0)
    expect(error).toHaveBeenCalledWith(
      '[TemperatureChart] tempchart 库未加载，请确认 index.html 中已引入 tempchart.min.js',
    )
  })

  it('hands the kit the adapted data and draws again when the data changes', async () => {
    const render = vi.fn((el: HTMLElement) => {
      const block = document.createElement('div')
      block.className = 'temperature-chart'
      el.replaceChildren(block)
    })
    kitWindow.temperatureChart = { render }
    const sheet = toSheetData({ days: days() }, '')
    const patient = { patientName: '张三', bedNo: '12', admissionDate: '2026-12-10 09:40:00' }
    const wrapper = mount(TemperatureChart, { props: { data: sheet, patient, scale: 1.3 } })
    expect(render).toHaveBeenCalledTimes(1)
    expect(kitWindow.tempData).toMatchObject({
      patientList: { name: '张三', bedNo: '12', medicalHao: '' },
      breathingList: Array(42).fill(''),
      pointTime: { tt: [], xl: [], mb: [], hzfx: [] },
    })
    const block = wrapper.find('.temperature-chart').element as HTMLElement
    expect([block.style.transform, block.style.transformOrigin]).toEqual(['scale(1.3)', 'top center'])
    await wrapper.setProps({ data: toSheetData({ days: days().slice(0, 3) }, '') })
    await vi.waitFor(() => expect(render).toHaveBeenCalledTimes(2))
    await wrapper.setProps({ scale: 0.8 })
    expect((wrapper.find('.temperature-chart').element as HTMLElement).style.transform).toBe('scale(0.8)')
  })
})

describe('ChartTable', () => {
  it('shows ⊗ under a respirator and puts single breathing values up and down by turns', () => {
    const week = days()
    week[0].points = [
      { measureTime: '2026-12-10 02:00:00', breathing: 18 },
      { measureTime: '2026-12-10 06:00:00', breathing: 20, respirator: 1 },
      { measureTime: '2026-12-10 10:00:00', breathing: 19 },
      { measureTime: '2026-12-10 14:00:00', breathing: 21 },
    ]
    const wrapper = mount(ChartTable, { props: { data: toSheetData({ days: week }, ''), dateLabels: [] } })
    const cells = wrapper.findAll('tr.breathing .breath').slice(0, 4)
    expect(cells.map((c) => [c.text(), c.classes()[1]])).toEqual([
      ['18', 'upper'],
      ['⊗', 'middle'],
      ['19', 'lower'],
      ['21', 'upper'],
    ])
    expect(wrapper.findAll('tr.hours td')).toHaveLength(42)
  })
})
