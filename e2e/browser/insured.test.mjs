// The insurance dialogs against the real stand-ins: the insured person read by electronic voucher
// (a person insured in two places, the tab queries, a reader without a voucher) and the
// institution's own registration from the header's popover, and the diagnosis picker in the harness.
import { test, after, before } from 'node:test'
import assert from 'node:assert/strict'
import { control, startAssistant } from './assistant.mjs'
import { login, storeSession, typeDate, waitForRoute, withPage, PAGE_ORIGIN, shown } from './lib.mjs'

// Persons of the assistant's seed, by person number (what its voucher scanner "sees").
const TWO_PLACES = { psnNo: '61000006000000005678', name: '李秀兰', certno: '610103197811032026' }
const FILED = { psnNo: '61000006000000003456', name: '赵卫东', certno: '610113195902281219' }
// The page lets one person query through every 2 seconds.
const THROTTLE_MS = 2100

let stopAssistant = null
before(async () => {
  stopAssistant = await startAssistant()
})
after(async () => {
  await stopAssistant?.()
})

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const dialog = (page, title) => page.locator('.pub_dialog', { hasText: title }).first()

async function openHome(page, user) {
  // The session is stored from the harness page: the login page may still be settling its own.
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/index.html#/home`)
  await waitForRoute(page, '/home')
}

async function openFromPopover(page, entry, title) {
  await page.locator('.chs-trigger').first().click()
  await page.locator('.chs-link', { hasText: entry }).click()
  const d = dialog(page, title)
  await d.waitFor()
  return d
}

/** Chooses the option `text` of the select inside `scope`. */
async function pick(page, scope, text) {
  await scope.locator('.el-select__wrapper').click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: text }).first().click()
}

test('a voucher of a person insured in two places: OK first warns, the second row is confirmed', async (t) => {
  await control({ clear: true, scannedCode: TWO_PLACES.psnNo })
  const user = await login('wangjg')
  await withPage(t, async (page) => {
    const lines = []
    page.on('console', (m) => lines.push(m.text()))
    await openHome(page, user)
    const d = await openFromPopover(page, '人员信息获取', '参保人查询及备案')

    await d.locator('.pub_dialog-ok').click()
    await shown(page, '请先查询参保信息')
    assert.ok(await d.isVisible())

    await d.locator('.insured-read-btn', { hasText: '读电子凭证' }).click()
    await shown(page, '查询成功')
    await d.locator('.insured-base-name', { hasText: TWO_PLACES.name }).waitFor()
    const rows = d.locator('.insured-insu .el-table__body tr')
    assert.equal(await rows.count(), 2)
    assert.match(await rows.nth(1).innerText(), /610400/)

    await rows.nth(1).click()
    await d.locator('.pub_dialog-ok').click()
    await d.waitFor({ state: 'detached' })
    const place = await page.evaluate(() => sessionStorage.getItem('INSUPLC_ADMDVS'))
    assert.equal(JSON.parse(place), '610400')

    const tagged = lines.filter((l) => /^【医保-人员信息查询接口(入参|响应)】>>|^psnInfo>>/.test(l))
    assert.equal(tagged.length, 3, lines.join('\n'))
    assert.match(tagged[2], /"insuplc_admdvs":"610400"/)
    for (const line of lines) {
      for (const secret of [TWO_PLACES.name, TWO_PLACES.certno, TWO_PLACES.psnNo]) {
        assert.ok(!line.includes(secret), `console shows ${secret}: ${line}`)
      }
    }
  })
})

test('each tab query fills its table; a reader without a voucher stops and leaves the buttons usable', async (t) => {
  await control({ clear: true, scannedCode: '' })
  const user = await login('wangjg')
  await withPage(t, async (page) => {
    await openHome(page, user)
    const d = await openFromPopover(page, '人员信息获取', '参保人查询及备案')
    const read = d.locator('.insured-read-btn')

    await read.click()
    await shown(page, '医保电子凭证鉴权失败，请稍后再试')
    await page.waitForFunction(() => !document.querySelector('.insured-read-btn.is-loading'))
    assert.ok(await read.isEnabled())
    assert.equal(await d.locator('.insured-insu .el-table__body tr').count(), 0)

    await control({ scannedCode: FILED.psnNo })
    await sleep(THROTTLE_MS)
    await read.click()
    await d.locator('.insured-base-name', { hasText: FILED.name }).waitFor()
    // The identity row of the filed person.
    await d.locator('.insured-idet .el-table__body tr', { hasText: '退休人员' }).waitFor()

    await d.locator('.el-tabs__item', { hasText: '待遇查询' }).click()
    await d.getByRole('button', { name: '待遇查询' }).click()
    await shown(page, '请选择险种类型')
    await pick(page, d.locator('.priority-insutype'), '职工')
    await pick(page, d.locator('.priority-med-type'), '普通门诊')
    const date = d.locator('.priority-begntime input')
    await typeDate(date, '2026-12-01')
    await d.getByRole('button', { name: '待遇查询' }).click()
    await d.locator('.insured-priority .el-table__body tr', { hasText: '正常享受待遇' }).waitFor()

    await d.locator('.el-tabs__item', { hasText: '定点信息查询' }).click()
    await pick(page, d.locator('.fixmedin-biz-type'), '门诊慢特病定点')
    await d.getByRole('button', { name: '定点信息查询' }).click()
    await d.locator('.insured-fixmedin .el-table__body tr', { hasText: FILED.psnNo }).waitFor()

    // The filings load as their tab opens.
    await d.locator('.el-tabs__item', { hasText: '慢特病备案查询' }).click()
    await d.locator('.insured-opsp .el-table__body tr', { hasText: '糖尿病' }).waitFor()
    assert.equal(await d.locator('.insured-opsp .el-table__body tr').count(), 2)
  })
})

test('the institution dialog shows the registration the assistant answers', async (t) => {
  await control({ clear: true })
  const user = await login('wangjg')
  await withPage(t, async (page) => {
    await openHome(page, user)
    const answer = page.waitForResponse((r) => r.url().includes('/chs/api/fixMedIns/getFixMedIns'))
    const d = await openFromPopover(page, '机构信息获取', '定点医药机构查询')
    const body = await (await answer).json()
    const first = body.result.medinsinfo[0]
    assert.ok(first?.fixmedins_code, JSON.stringify(body))
    await shown(page, '查询成功')
    await d.locator('.fixmedins', { hasText: first.fixmedins_code }).waitFor()
    const text = await d.locator('.fixmedins').innerText()
    assert.ok(text.includes(first.fixmedins_name), text)
    assert.ok(text.includes(first.fixmedins_type === '2' ? '定点零售药店' : '定点医疗机构'), text)
    assert.equal(await d.locator('.pub_dialog-ok:visible').count(), 0)
    await d.locator('.pub_dialog-close').click()
    await d.waitFor({ state: 'detached' })
  })
})

test('the diagnosis picker keeps choices across pages, never submits disabled rows, clears the active letter', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    await page.goto(
      `${PAGE_ORIGIN}/harness/index.html?widget=diagnosis&initial=I10.x00,E11.900&disabled=E11.900`,
    )
    const d = dialog(page, '添加诊断')
    const rows = d.locator('.diagnosis-list .el-table__body tr')
    const row = (code) => rows.filter({ hasText: code }).first()
    await row('I10.x00').waitFor()
    assert.match(await row('I10.x00').getAttribute('class'), /row-selected/)
    assert.match(await row('E11.900').getAttribute('class'), /row-disabled/)
    assert.ok(await row('E11.900').locator('.el-checkbox.is-disabled').isVisible())
    assert.equal(
      await d.locator('.diagnosis-search input').getAttribute('placeholder'),
      '请输入诊断编码/名称',
    )

    await row('E11.900').click()
    await row('J06.900').click()
    assert.ok(await row('J06.900').locator('.el-checkbox.is-checked').isVisible())
    assert.ok(!(await row('E11.900').locator('.el-checkbox.is-checked').isVisible()))

    await d.locator('.el-pager li.number').nth(1).click()
    await row('I10.x00').waitFor({ state: 'detached' })
    const other = (await rows.first().locator('td').nth(1).innerText()).trim()
    await rows.first().click()
    await d.locator('.el-pager li.number').nth(0).click()
    await row('I10.x00').waitFor()
    assert.ok(await row('J06.900').locator('.el-checkbox.is-checked').isVisible())

    await d.locator('.pub_dialog-ok').click()
    await d.waitFor({ state: 'hidden' })
    const submitted = JSON.parse(await page.locator('#diagnosis-submitted').innerText())
    assert.deepEqual([...submitted[0]].sort(), ['I10.x00', 'J06.900', other].sort())

    // Opened again: a letter filters, the same letter again removes the filter.
    await page.locator('#diagnosis-open').click()
    await row('I10.x00').waitFor()
    const all = await rows.count()
    await d.locator('.diagnosis-letter', { hasText: /^J$/ }).click()
    await row('I10.x00').waitFor({ state: 'detached' })
    for (const text of await rows.allInnerTexts()) assert.doesNotMatch(text, /原发性高血压/)
    await d.locator('.diagnosis-letter', { hasText: /^J$/ }).click()
    await row('I10.x00').waitFor()
    assert.equal(await rows.count(), all)
    assert.equal(await d.locator('.diagnosis-letter.is-active').count(), 0)

    // Off the recommended list, an infectious disease shows its class.
    await d.locator('.diagnosis-recommend').click()
    await d.locator('.diagnosis-search input').fill('A09')
    await d.locator('.diagnosis-search input').press('Enter')
    await row('A09.900').waitFor()
    assert.match(await row('A09.900').innerText(), /是\s+丙类/)
  })
})
