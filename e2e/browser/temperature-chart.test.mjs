// The print temperature sheet under the page's real policy: the kit and its style sheet from /vendor,
// the program's corrections of the kit's drawing, and the hover tips, with no policy violation.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, withPage } from './lib.mjs'

test('the kit draws the week under the policy and the program corrects its output', async (t) => {
  await withPage(t, async (page, problems) => {
    const policies = []
    page.on('response', (r) => {
      if (r.url().includes('/harness/strict.html'))
        policies.push(r.headers()['content-security-policy'] ?? '')
    })
    await page.goto(`${PAGE_ORIGIN}/harness/strict.html?widget=temperature-print&begin=2026-12-10`)
    const styles = /style-src([^;]*)/.exec(policies[0] ?? '')?.[1] ?? ''
    assert.ok(styles.includes("'nonce-"), 'the page is served with a style nonce, as the application page')
    await page.locator('#tc-ready', { hasText: 'loaded' }).waitFor()
    const block = page.locator('.temperature-chart')
    await block.waitFor()

    // The kit's own sheet gives the block its width; nothing of the data went in as markup.
    assert.equal(Math.round((await block.boundingBox()).width), 791)
    assert.equal(await page.locator('.temperature-chart b').count(), 0)
    assert.match(await page.locator('.tc-title').textContent(), /<b>示例医院<\/b>/)

    // The date row between its first and last cell carries our labels.
    const dates = await page.locator('#dateTR td').allTextContents()
    assert.deepEqual(dates.slice(1, -1), ['2026-12-10', '11', '12', '13', '14', '15', '16'])

    // Two pressures of a day are split into halves; a single one is left alone.
    const pressure = page.locator('tr', { has: page.locator('td.tc-label', { hasText: /^血压/ }) })
    assert.deepEqual(await pressure.locator('td').nth(2).locator('.bp-half').allTextContents(), [
      '120/80',
      '126/84',
    ])
    assert.equal(await pressure.locator('td').nth(1).locator('.bp-half').count(), 0)

    // The kit draws one temperature a column; the anal readings it left out are added beside the oral ones.
    const svg = page.locator('#svgCenter')
    const kitMarks = await svg.locator('.tc-temp title').allTextContents()
    assert.ok(kitMarks.includes('口温：36.9'))
    assert.ok(!kitMarks.some((m) => m.startsWith('肛温')))
    const added = await svg.locator('.mintip title').allTextContents()
    assert.deepEqual(added, Array(7).fill('肛温：37.3°C'))
    const [oral, anal] = await page.evaluate(() => {
      const x = 3 * 15 + 7.5
      const at = (sel) => [...document.querySelectorAll(sel)].find((c) => Number(c.getAttribute('cx')) === x)
      return [at('#svgCenter circle.tc-temp'), at('#svgCenter .mintip circle')].map((c) =>
        Number(c.getAttribute('cy')),
      )
    })
    assert.equal(Math.round(oral - anal), 30, '0.4 ℃ higher is 30 px up')

    // The tip box shows a mark's title under the mouse.
    const mark = svg.locator('.mintip circle').first()
    const box = await mark.boundingBox()
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    const tip = page.locator('#MinimalTip')
    await tip.waitFor({ state: 'visible' })
    assert.equal(await tip.textContent(), '肛温：37.3°C')
    await page.mouse.move(5, 5)
    await tip.waitFor({ state: 'hidden' })

    assert.deepEqual(problems, [])

    // The check has teeth: a style attribute in markup is refused on this page.
    const refused = await page.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), {
            once: true,
          })
          document.body.insertAdjacentHTML('beforeend', '<div style="color: red">x</div>')
        }),
    )
    assert.equal(refused, 'style-src-attr')
  })
})

test('the view sheet draws its curves with ECharts under the same policy', async (t) => {
  await withPage(t, async (page, problems) => {
    await page.goto(`${PAGE_ORIGIN}/harness/strict.html?widget=temperature-view&begin=2026-12-10`)
    await page.locator('#temperature-view canvas').first().waitFor()
    assert.equal(await page.locator('.sheet-title').textContent(), '<b>示例医院</b> 体温单')
    assert.deepEqual((await page.locator('.chart-table tr.dates td').allTextContents()).slice(0, 3), [
      '2026-12-10',
      '11',
      '12',
    ])
    // The curves' box covers the grid, which has its 35 + 10 scale rows.
    assert.equal(await page.locator('.sheet-body .scale-row').count(), 45)
    const canvas = await page.locator('#temperature-view canvas').first().boundingBox()
    const body = await page.locator('.sheet-body').boundingBox()
    assert.equal(Math.round(canvas.height), Math.round(body.height))
    // A hover over a reading shows the chart's own tip (drawn on the canvas) without any violation.
    await page.mouse.move(body.x + 114 + (body.width - 114) * (3.5 / 42), body.y + 300)
    await page.mouse.move(body.x + 114 + (body.width - 114) * (9.5 / 42), body.y + 300)
    assert.deepEqual(problems, [])
  })
})
