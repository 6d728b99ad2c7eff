// Opens the harness's temperature-sheet bench on the strict page in Chromium and prints its
// figures: toSheetData of a full week, the mounts and redraws of each mode (goal: under 200 ms,
// met when the slowest warm mount or redraw is; the first mount, its code run for the first time,
// is shown beside), and the 30 days paged by week (time to each drawn page).
/* global document -- the waited-for function runs in the page */
import { chromium } from 'playwright-core'

const origin = process.argv[2]
const GOAL = 200
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true })
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } })
  const problems = []
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()))
  await page.goto(`${origin}/harness/strict.html?widget=temperature-bench`)
  const out = page.locator('#tc-bench')
  await page.waitForFunction(() => document.querySelector('#tc-bench')?.textContent, null, {
    timeout: 120_000,
  })
  const r = JSON.parse(await out.textContent())
  if (r.error) throw new Error(r.error)
  const ms = (n) => `${n.toFixed(1)} ms`
  console.log(
    `toSheetData, full week: median ${ms(r.toSheetData.median)}, max ${ms(r.toSheetData.max)} (${r.toSheetData.runs} runs)`,
  )
  for (const [mode, label] of [
    ['view', 'view (ECharts)'],
    ['print', 'print (kit)'],
  ]) {
    const m = r[mode]
    const worst = Math.max(m.firstDraw, m.redraw.max)
    console.log(
      `${label}: first mount ${ms(m.cold)} (its code run for the first time), mount ${ms(m.firstDraw)}, redraw median ${ms(m.redraw.median)} max ${ms(m.redraw.max)}` +
        ` (${m.drawn} ${mode === 'view' ? 'canvases' : 'marks'})`,
    )
    console.log(`  full week ${ms(worst)} (goal < ${GOAL} ms): ${worst < GOAL ? 'met' : 'missed'}`)
    console.log(`  30 days by week: ${m.pages.map(ms).join(', ')}`)
  }
  if (problems.length) console.log(`console errors: ${problems.join(' | ')}`)
} finally {
  await browser.close()
}
