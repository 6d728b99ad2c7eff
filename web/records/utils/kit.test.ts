// The temperature-chart kit the page loads from /vendor, and the program's corrections of its output.
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { runInThisContext } from 'node:vm'
import { beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { toSheetData } from '@/records/utils/sheetData'
import { adaptForKit, clearOf, correctKitOutput, fitZoom } from '@/records/utils/kitSheet'
import { formatSheetDateLabels } from '@/records/utils/sheetDays'
import type { ChartDay, SheetData } from '@/records/types'

interface Kit {
  render: (element: HTMLElement) => void
}
const kitWindow = window as unknown as { tempData?: unknown; temperatureChart: Kit }

beforeAll(() => {
  // The kit is a classic script of the page: run it as one. (The path is joined by hand: Vite
  // rewrites new URL(relative, import.meta.url) into a page address.)
  const vendor = join(dirname(fileURLToPath(import.meta.url)), '../../public/vendor')
  for (const file of ['tempchart.min.js', 'tempchart.tooltip.js']) {
    runInThisContext(readFileSync(join(vendor, file), 'utf8'), { filename: file })
  }
})

let host: HTMLElement
beforeEach(() => {
  document.body.replaceChildren()
  host = document.createElement('div')
  document.body.appendChild(host)
})

const week = (): ChartDay[] =>
  Array.from({ length: 7 }, (_, i) => ({ date: `2026-12-${10 + i}`, admissionDay: i + 1, points: [] }))

function draw(data: unknown) {
  kitWindow.tempData = data
  kitWindow.temperatureChart.render(host)
  return host.querySelector('#svgCenter') as SVGSVGElement
}

// The temperature marks: circles (oral filled, rectal open) and the axillary crosses.
const temps = (svg: Element) =>
  Array.from(svg.querySelectorAll('.tc-temp'))
    .map((c) => ({
      x: Number(c.getAttribute('cx') ?? c.getAttribute('data-cx')),
      y: Number(c.getAttribute('cy') ?? c.getAttribute('data-cy')),
      title: c.querySelector('title')?.textContent ?? '',
      shape: c.tagName === 'g' ? '×' : c.getAttribute('fill') === '#0000ff' ? '●' : '○',
    }))
    .filter((c) => /^(口温|腋温|肛温)：/.test(c.title))

describe('the kit stand-in', () => {
  it('draws an empty grid for an empty sheet, with the date row and the named rows', () => {
    const svg = draw({})
    const block = host.querySelector('.temperature-chart')!
    expect(block).not.toBeNull()
    expect(svg.getAttribute('width')).toBe('630')
    expect(temps(svg)).toEqual([])
    const dateRow = host.querySelector('#dateTR') as HTMLTableRowElement
    expect(dateRow.cells).toHaveLength(9)
    const names = Array.from(host.querySelectorAll('tr')).map((tr) => tr.cells[0]?.textContent)
    expect(names).toEqual(['日期', '住院天数', '术后天数', '时间', '42℃41℃40℃39℃38℃37℃36℃35℃', '呼吸'])
  })

  it('puts a mark at column × 15 + 7.5, 75 px a degree, and skips points off the page', () => {
    const days = week()
    days[0].points = [{ measureTime: '2026-12-10 02:00:00', tempOral: 37 }]
    days[0].points.push({ measureTime: '2026-12-10 06:00:00', tempAnal: 38 })
    days[6].points = [{ measureTime: '2026-12-16 22:00:00', tempAxillary: 36.2 }]
    const sheet = toSheetData({ days }, '')
    const data = adaptForKit(sheet, {})
    data.pointTime.wd.push({ ...data.pointTime.wd[0], date: '2026-12-17', dataTime: '2026-12-17 02:00:00' })
    const svg = draw({ ...data, dayMap: { ...data.dayMap, unknown: ['x'] }, extra: 1 })
    const marks = temps(svg)
    // Each kind as a temperature sheet marks it: oral ●, rectal ○, axillary ×.
    expect(marks.map((m) => [m.x, m.title, m.shape])).toEqual([
      [7.5, '口温：37', '●'],
      [22.5, '肛温：38', '○'],
      [41 * 15 + 7.5, '腋温：36.2', '×'],
    ])
    expect(marks[0].y - marks[1].y).toBe(75)
    expect(marks[2].y - marks[0].y).toBeCloseTo(0.8 * 75)
    // Joined within the day; the days without readings between break the curve.
    expect(svg.querySelectorAll('.tc-temperature line.tc-join')).toHaveLength(1)
  })

  it('never parses the data as markup and writes no style attribute or element', () => {
    const sheet = toSheetData({ days: week() }, '<img src=x onerror=alert(1)>')
    sheet.dayMap[Object.keys(sheet.dayMap)[0]][0] = '<b>120</b>/80'
    draw(adaptForKit(sheet, { patientName: '<i>张三</i>' }))
    expect(host.querySelector('img, b, i, script')).toBeNull()
    expect(host.textContent).toContain('<img src=x onerror=alert(1)>')
    expect(host.textContent).toContain('<i>张三</i>')
    expect(host.querySelector('[style], style')).toBeNull()
  })
})

describe('the corrections of the kit output', () => {
  function correctedSheet(sheet: SheetData, admission = '') {
    draw(adaptForKit(sheet, { admissionDate: admission }))
    correctKitOutput(host, sheet, formatSheetDateLabels(sheet.dates, admission))
    return host.querySelector('#svgCenter')!
  }

  it('adds the kinds the kit left out of a column, at 75 px a degree, off the marks near it', () => {
    const days = week()
    days[1].points = [
      { measureTime: '2026-12-11 10:00:00', tempOral: 37, tempAxillary: 38, tempAnal: 37.05 },
      { measureTime: '2026-12-11 14:00:00', tempAxillary: 39, coolingTempAfter: 37.5 },
    ]
    const svg = correctedSheet(toSheetData({ days }, ''))
    const x = 8 * 15 + 7.5
    const kit = temps(svg).find((m) => m.x === x)!
    expect(kit.title).toBe('口温：37')
    const added = Array.from(svg.querySelectorAll('.mintip')).map((g) => ({
      title: g.querySelector('title')?.textContent,
      shapes: Array.from(g.children)
        .filter((c) => c.localName !== 'title')
        .map((c) => c.localName),
      y: Number(g.querySelector('line')?.getAttribute('y1') ?? g.querySelector('circle')?.getAttribute('cy')),
    }))
    expect(added.map((a) => [a.title, a.shapes])).toEqual([
      ['腋温：38°C', ['line', 'line']],
      ['肛温：37.05°C', ['circle']],
    ])
    // The cross's first stroke starts 4 px above its centre.
    expect(added[0].y + 4).toBe(kit.y - 75)
    // 37.05 would sit 3.75 px above the oral mark: moved off it (+4, then -6 and so on).
    const anal = svg.querySelector('.mintip circle')!
    expect(Math.abs(Number(anal.getAttribute('cy')) - kit.y)).toBeGreaterThanOrEqual(7)
    // The cooled reading is not a missing mark.
    expect(added).toHaveLength(2)
  })

  it('splits two-line pressure cells and relabels the date cells', () => {
    const days = week()
    days[0].bloodPressure1 = '120/80'
    days[0].bloodPressure2 = '130/85'
    days[1].bloodPressure1 = '118/76'
    correctedSheet(toSheetData({ days }, ''), '2026-12-10 08:30:00')
    const row = Array.from(host.querySelectorAll('tr')).find((tr) =>
      tr.cells[0].textContent?.startsWith('血压'),
    )!
    expect(Array.from(row.cells[1].querySelectorAll('.bp-half')).map((h) => h.textContent)).toEqual([
      '120/80',
      '130/85',
    ])
    expect(row.cells[2].querySelector('.bp-half')).toBeNull()
    const dates = Array.from((host.querySelector('#dateTR') as HTMLTableRowElement).cells).map(
      (c) => c.textContent,
    )
    expect(dates).toEqual(['日期', '2026-12-10', '11', '12', '13', '14', '15', '16', ''])
  })

  it('moves a y off taken marks by the first clear shift of +4, -6, +8, -10, +12 and -14', () => {
    expect(clearOf(100, [200])).toBe(100)
    expect(clearOf(100, [104])).toBe(94)
    expect(clearOf(100, [100])).toBe(108)
    expect(clearOf(100, [100, 108])).toBe(90)
    expect(
      clearOf(
        100,
        Array.from({ length: 60 }, (_, i) => 70 + i),
      ),
    ).toBe(86)
  })
})

it('fits the sheet to its element without a chosen zoom, at most 1.5 times', () => {
  expect([fitZoom(395.5), fitZoom(2000), fitZoom(0)]).toEqual([0.5, 1.5, 1])
})

describe('the hover tips', () => {
  it('shows a mark’s title beside the mouse and hides when the mouse leaves it', () => {
    const days = week()
    days[0].points = [{ measureTime: '2026-12-10 02:00:00', tempOral: 37 }]
    const svg = draw(adaptForKit(toSheetData({ days }, ''), {}))
    const mark = svg.querySelector('.tc-temperature circle')!
    mark.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, clientX: 100, clientY: 50 }))
    const tip = document.getElementById('MinimalTip')!
    expect(tip.textContent).toBe('口温：37')
    expect([tip.style.display, tip.style.left, tip.style.top]).toEqual(['block', '114px', '66px'])
    mark.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: host }))
    expect(tip.style.display).toBe('none')
  })
})
