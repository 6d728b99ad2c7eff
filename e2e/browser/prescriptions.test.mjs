// The four prescription blocks against the real business server: a trace code scanned twice raises
// its line by one, and a count beyond the batch's stock warns and keeps the line.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, PAGE_ORIGIN, storeSession, withPage, WAIT_MS } from './lib.mjs'
import { sql } from './login-helpers.mjs'

// Two packages of the amoxicillin batch B2504001 (52 boxes of 24) carry these codes; the herb batch
// of 黄芪 (647 g) gets one here, as a granule supplier's labelled bag would.
const AMOXICILLIN = '81001000000000000001'
const HERB = '81031000000000000001'

const lines = async (page) => JSON.parse(await page.locator('#pres-lines').textContent())
/** Waits until the block's lines pass `check` (polled from here: the page's policy allows no eval). */
async function waitLines(page, check) {
  const until = Date.now() + WAIT_MS
  for (;;) {
    const rows = await lines(page)
    if (check(rows)) return rows
    if (Date.now() > until) assert.fail(`lines never passed ${check}: ${JSON.stringify(rows)}`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

async function openBlock(page, user, widget) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=${widget}`)
  await page.locator('#pres .pres-block').waitFor({ timeout: WAIT_MS })
}

/** Types a code into a search box and presses Enter, as a scanner does. */
async function scan(input, code) {
  await input.click()
  await input.fill(code)
  await input.press('Enter')
}

/** Types a count into an input and leaves it, so its change runs. */
async function setCount(input, value) {
  await input.fill(String(value))
  await input.press('Tab')
}

const shortWarning = (page) =>
  page
    .locator('.el-message--warning', { hasText: '库存不足，剩余可用' })
    .first()
    .waitFor({ timeout: WAIT_MS })

test('a scanned trace code twice raises the western line by one; a short count warns and keeps it', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await openBlock(page, user, 'west-pres')
    const search = page.locator('.west-pres .pres-search input')
    await scan(search, AMOXICILLIN)
    await waitLines(page, (rows) => rows.length === 1)
    let [line] = await lines(page)
    assert.deepEqual(
      [line.batchNo, line.countUnit, String(line.count), line.countPrice],
      ['B2504001', '盒', '1', '12.80'],
    )
    assert.equal(await search.inputValue(), '')
    await scan(search, AMOXICILLIN)
    await waitLines(page, (rows) => rows.length === 1 && String(rows[0].count) === '2')
    await page.locator('.west-pres .line-amount', { hasText: '￥ 25.60' }).waitFor({ timeout: WAIT_MS })

    await setCount(page.locator('.west-pres .west-count input'), 53)
    await shortWarning(page)
    ;[line] = await lines(page)
    assert.equal(String(line.count), '53')
    assert.equal(line.countPrice, '678.40')
  })
})

test('the infusion group raises its computed line by one on a second scan and warns on long days', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await openBlock(page, user, 'infusion-pres')
    const search = page.locator('.infusion-pres .group-0 .pres-search input')
    await scan(search, AMOXICILLIN)
    // 0.5 g a dose of 0.25 g capsules, once a day for a day: 2 capsules.
    await waitLines(page, (rows) => rows[0].list.length === 1)
    let [group] = await lines(page)
    assert.deepEqual([group.list[0].countUnit, String(group.list[0].count)], ['粒', '2'])
    await scan(search, AMOXICILLIN)
    await waitLines(page, (rows) => String(rows[0].list[0].count) === '3')
    await page.locator('.infusion-pres .group-amount', { hasText: '￥ 1.65' }).waitFor({ timeout: WAIT_MS })
    ;[group] = await lines(page)
    assert.equal(group.list.length, 1)

    // 2 capsules a day for 700 days is 1400 of the batch's 1248: recomputed, warned, kept.
    await setCount(page.locator('.infusion-pres .group-days input'), 700)
    await shortWarning(page)
    ;[group] = await lines(page)
    assert.deepEqual([group.list.length, String(group.list[0].count)], [1, '1400'])
  })
})

test('the Chinese block raises a scanned herb and warns when the doses exceed the batch', async (t) => {
  sql(
    `INSERT OR IGNORE INTO inventory_trace_code (trace_code, batch_id, num, created_at) SELECT '${HERB}', id, 647, '2026-01-01 00:00:00' FROM inventory_batch WHERE batch_no = 'B2510066'`,
  )
  const user = await login()
  await withPage(t, async (page) => {
    await openBlock(page, user, 'ch-pres')
    const search = page.locator('.ch-pres .pres-search input')
    await scan(search, HERB)
    await waitLines(page, (rows) => rows.length === 1 && String(rows[0].count) === '15')
    await scan(search, HERB)
    await waitLines(page, (rows) => rows.length === 1 && String(rows[0].count) === '16')

    // 100 g a dose for 7 doses is 700 g of a 647 g batch.
    await setCount(page.locator('.ch-pres .herb-count input'), 100)
    await setCount(page.locator('.ch-pres .dose-count input'), 7)
    await shortWarning(page)
    const [herb] = await lines(page)
    assert.equal(String(herb.count), '100')
  })
})

test('the external row takes a scanned drug, prices it per time and warns on a short count', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await openBlock(page, user, 'extreat-pres')
    const row = page.locator('.extreat-pres .row-0')
    await row.locator('.row-summary', { hasText: '共 0 个穴位，总价：￥ 0.00' }).waitFor({ timeout: WAIT_MS })
    await scan(row.locator('.row-search input'), AMOXICILLIN)
    await waitLines(page, (rows) => rows[0].inventoryId !== undefined)
    assert.equal(await row.locator('.row-search input').inputValue(), '阿莫西林胶囊')
    await setCount(row.locator('.external-count input'), 2)
    await setCount(row.locator('.row-times input'), 5)
    await row.locator('.row-amount', { hasText: '128.00' }).waitFor({ timeout: WAIT_MS })
    let [r] = await lines(page)
    assert.equal(r.price, '25.60')

    await setCount(row.locator('.external-count input'), 60)
    await shortWarning(page)
    ;[r] = await lines(page)
    assert.deepEqual([String(r.count), r.price], ['60', '768.00'])
  })
})
