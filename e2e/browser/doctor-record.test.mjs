// The doctor station's record editor and its pickers on the widget harness, against the real
// business server and its seeded dictionaries: the examination parts picker, the diagnosis picker,
// the case-type switch, the vital-sign cleaners, and a print preview printed to PDF.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { login, PAGE_ORIGIN, storeSession, withPage } from './lib.mjs'
import { printedFrame, sheetPdfText } from './printed.mjs'

async function openWidget(page, user, widget) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=${widget}`)
}
const output = async (page, id) => JSON.parse(await page.locator(`#${id}`).textContent())
const policyProblems = (problems) => problems.filter((p) => /Content Security Policy/i.test(p))

test('the parts picker counts 左膝 and 双髋 as 3 and an emptied choice as 1', async (t) => {
  const user = await login()
  await withPage(t, async (page, problems) => {
    await openWidget(page, user, 'd1-parts')
    const dialog = page.locator('.el-dialog', { hasText: '部位选择' })
    const choose = async (names) => {
      await dialog.locator('.el-tabs__item', { hasText: '四肢关节' }).click()
      await dialog.locator('.tree-picker-list li', { hasText: '下肢' }).click()
      for (const n of names) await dialog.locator(`.tree-picker-chip[data-name="${n}"]`).click()
      await dialog.locator('.pub_dialog-ok').click()
      await dialog.waitFor({ state: 'hidden' })
    }
    await dialog.locator('.el-tabs__item').first().waitFor()
    await choose(['左膝', '双髋'])
    assert.deepEqual(await output(page, 'parts-line'), {
      parts: '左膝，双髋',
      partList: [
        { name: '左膝', num: '1' },
        { name: '双髋', num: '2' },
      ],
      count: 3,
    })
    // Opened again it starts from the line's parts: clicking both chips again unpicks them.
    await page.locator('#parts-open').click()
    await dialog.locator('.chosen', { hasText: '双髋' }).waitFor()
    await choose(['左膝', '双髋'])
    assert.equal((await output(page, 'parts-line')).count, 1)
    assert.deepEqual(policyProblems(problems), [])
  })
})

test('the acupoint picker walks meridian and region and toggles a point off on its second click', async (t) => {
  const user = await login()
  await withPage(t, async (page, problems) => {
    await openWidget(page, user, 'd1-acupoints')
    const dialog = page.locator('.el-dialog', { hasText: '穴位选择' })
    // Opened on the first tab, meridian and region: 手太阴肺经, 上肢部.
    await dialog.locator('.level2 li.current', { hasText: '手太阴肺经' }).waitFor()
    await dialog.locator('.level3 li.current', { hasText: '上肢部' }).waitFor()
    await dialog.locator('.level2 li', { hasText: '足阳明胃经' }).click()
    await dialog.locator('.level3 li.current', { hasText: '头面部' }).waitFor()
    await dialog.locator('.level3 li', { hasText: '下肢部' }).click()
    const point = dialog.locator('.tree-picker-chip[data-name="足三里"]')
    await point.click()
    await dialog.locator('.chosen', { hasText: '足三里' }).waitFor()
    await point.click()
    await dialog.locator('.chosen').waitFor({ state: 'detached' })
    await dialog.locator('.tree-picker-chip[data-name="丰隆"]').click()
    await dialog.locator('.pub_dialog-ok').click()
    await dialog.waitFor({ state: 'hidden' })
    assert.deepEqual(await output(page, 'acupoints-chosen'), [{ name: '丰隆', num: '2', position: '双' }])
    assert.deepEqual(policyProblems(problems), [])
  })
})

test('the diagnosis picker keeps one entry per code', async (t) => {
  const user = await login()
  await withPage(t, async (page, problems) => {
    await openWidget(page, user, 'd1-diag&type=2')
    const dialog = page.locator('.el-dialog', { hasText: '国临版诊断名称' })
    await dialog.locator('.diag-search input').fill('支气管')
    await dialog.locator('.diag-search input').press('Enter')
    const row = dialog.locator('.diag-table .el-table__row', { hasText: '急性支气管炎' })
    await row.waitFor()
    await row.locator('.diag-add').click()
    await row.locator('.diag-add').click()
    await dialog.locator('.diag-table .el-table__row', { hasText: '支气管哮喘' }).locator('.diag-add').click()
    await dialog.getByText('已选择疾病诊断( 2 )').waitFor()
    assert.equal(await dialog.locator('.diag-chosen').count(), 2)
    await dialog.locator('.pub_dialog-ok').click()
    await dialog.waitFor({ state: 'hidden' })
    assert.deepEqual(await output(page, 'diag-list'), ['J20.900', 'J45.900'])
    assert.deepEqual(policyProblems(problems), [])
  })
})

test('switching the case type empties the diagnosis each way; a temperature keeps one decimal', async (t) => {
  const user = await login()
  await withPage(t, async (page, problems) => {
    await openWidget(page, user, 'd1-records')
    const temperature = page.locator('.vital-temperature input')
    await temperature.pressSequentially('37.25')
    assert.equal(await temperature.inputValue(), '37.2')
    await temperature.blur()
    assert.equal((await output(page, 'record-state')).temperature, '37.2')

    const pick = async (name) => {
      await page.locator('.search-diagnosis').click()
      const dialog = page.locator('.el-dialog', { hasText: '国临版诊断名称' })
      await dialog.locator('.diag-table .el-table__row', { hasText: name }).locator('.diag-add').click()
      await dialog.locator('.pub_dialog-ok').click()
      await dialog.waitFor({ state: 'hidden' })
    }
    const switchTo = async (label) => {
      await page.locator('.case-type .el-radio', { hasText: label }).click()
      const box = page.locator('.el-message-box', { hasText: '切换病历类型会导致该类型病历特有字段数据丢失' })
      await box.locator('.el-button', { hasText: '确认' }).click()
      await box.waitFor({ state: 'hidden' })
    }
    await pick('急性支气管炎')
    assert.deepEqual(await output(page, 'record-state'), {
      caseType: 1,
      diagnosis: 'J20.900急性支气管炎',
      diagnoseList: ['J20.900'],
      temperature: '37.2',
    })
    await switchTo('中医病历')
    assert.deepEqual(await output(page, 'record-state'), {
      caseType: 2,
      diagnosis: '',
      diagnoseList: [],
      temperature: '37.2',
    })
    await page.locator('.field-chineseExamination').waitFor()
    await pick('感冒')
    assert.equal((await output(page, 'record-state')).diagnosis, 'A17.31感冒')
    await switchTo('西医病历')
    assert.equal((await output(page, 'record-state')).diagnosis, '')
    assert.equal((await output(page, 'record-state')).caseType, 1)
    assert.deepEqual(policyProblems(problems), [])
  })
})

test('the print preview prints the prescription without its amounts', async (t) => {
  const user = await login()
  const work = await mkdtemp(join(tmpdir(), 'torvanel-d1-print-'))
  t.after(() => rm(work, { recursive: true, force: true }))
  await withPage(t, async (page) => {
    await openWidget(page, user, 'd1-print')
    await page.locator('#west').waitFor()
    const html = await printedFrame(page, () => page.locator('.print-button').click())
    assert.match(html, /id="west"/)
    const text = await sheetPdfText(page, html, join(work, 'west.pdf'))
    for (const want of [
      '康宁社区诊所门诊西医处方笺',
      '姓名：李秀兰',
      '诊断：急性支气管炎',
      '阿莫西林胶囊',
      '药品费',
    ])
      assert.ok(text.includes(want), `missing "${want}" in ${text}`)
    for (const amount of ['32.5', '16.25', '叁拾贰元'])
      assert.ok(!text.includes(amount), `printed "${amount}"`)
  })
})
