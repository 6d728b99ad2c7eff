// The drug records on screen against the real business server: creation through the type chooser,
// the catalogue pick and the barcode scan, the unit-pair refusal, "保存并继续", a herbal record that
// checks only the fields it shows, insurance code matching, the list's status switch and the editor's
// session copy of its dictionaries.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { choose as chooseOption, login, storeSession, waitForRoute, withPage, shown } from './lib.mjs'
import { api as apiIn, okAnswer, open } from './login-helpers.mjs'

const PATH = '/pharmacy-m/basic-data'
const CACHED = [
  'TYLB',
  'KJYWLB',
  'OTCYP',
  'YHFS',
  'CCTJ',
  'TJ',
  'PC',
  'LIST_TYPE',
  'DW',
  'ZYGNL',
  'CDS',
  'HLDW',
]

// Every call works in the user's first institution.
const api = (user, method, path, body) => apiIn(user, method, path, body, user.storeList?.[0])

async function basicDataPage(page) {
  const admin = await login('admin')
  await open(page, '/login')
  await page.locator('.login-btn').waitFor()
  await page.waitForFunction(() => sessionStorage.getItem('UUID'))
  await storeSession(page, admin)
  await open(page, PATH)
  await waitForRoute(page, PATH)
  await page.locator('.drug-basic-data-list .el-table__body tr').first().waitFor()
  return admin
}

const toast = (page, text) => shown(page, text)
const exact = (text) => new RegExp(`^\\s*${text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}\\s*$`)

/** Opens a select (or CheckSelect) and picks the visible option with exactly that text. */
/** Picks the option reading exactly `text` (its neighbours share prefixes such as 片 and 片剂). */
const choose = (page, select, text) => chooseOption(page, select, exact(text))
/** The form item whose own label reads `label`. */
const item = (scope, label) =>
  scope.locator(
    `xpath=.//div[contains(concat(' ', normalize-space(@class), ' '), ' el-form-item ')][./*[contains(concat(' ', normalize-space(@class), ' '), ' el-form-item__label ')][normalize-space()=${JSON.stringify(label)}]]`,
  )

async function chooseTypes(page, type, finance, project) {
  await page.locator('.drug-basic-data-add').click()
  const chooser = page.locator('.el-dialog', { hasText: '选择项目类型' })
  const selects = chooser.locator('.el-select')
  await choose(page, selects.nth(0), type)
  await choose(page, selects.nth(1), finance)
  await choose(page, selects.nth(2), project)
  await chooser.getByRole('button', { name: '确定' }).click()
  const editor = page.locator('.el-dialog', { hasText: '新增项目' })
  await editor.waitFor()
  return editor
}

test('a western drug from a scanned barcode and a catalogue pick, refused once, saved and continued', async (t) => {
  await withPage(t, async (page) => {
    const admin = await basicDataPage(page)
    const lookups = []
    page.on('request', (r) => {
      if (r.url().includes('/dict-api/v1/drug/library/code'))
        lookups.push(new URL(r.url()).searchParams.get('code'))
    })
    const editor = await chooseTypes(page, '药品', '西药', '西药')

    // The scanner's line break ends the code: one lookup of the bare code; the library entry's
    // approval number offers the catalogue rows of that number.
    await editor.getByPlaceholder('扫描条形码调用药品信息及说明书').fill('6921168509256\n')
    const rows = page.locator('.drug-search-panel .el-table__body tr')
    await rows.filter({ hasText: '缬沙坦胶囊' }).first().waitFor()
    assert.deepEqual(lookups, ['6921168509256'])
    assert.equal(
      await editor.getByPlaceholder('扫描条形码调用药品信息及说明书').inputValue(),
      '6921168509256',
    )
    assert.equal(await rows.count(), 2)
    await rows.filter({ hasText: '14粒/盒' }).click()

    await item(editor, '通用名').locator('input').waitFor()
    assert.equal(await item(editor, '通用名').locator('input').inputValue(), '缬沙坦胶囊')
    await item(editor, '零售价格').locator('input').first().fill('1234.5')
    assert.equal(await item(editor, '零售价格').locator('input').first().inputValue(), '￥ 1,234.5')
    await choose(page, item(editor, '用药途径'), '口服')
    await choose(page, item(editor, '频次'), '1次/日(qd)')

    // A big package in the packing unit itself is refused on the big package's unit.
    await item(editor, '大包装').getByPlaceholder('换算系数').fill('10')
    await choose(page, editor.locator('.drug-record-editor-max-unit'), '盒')
    await editor.getByRole('button', { name: '保存', exact: true }).click()
    await editor.locator('.el-form-item__error', { hasText: '大包装单位不能与小包装单位相同' }).waitFor()
    await choose(page, editor.locator('.drug-record-editor-max-unit'), '箱')

    await editor.getByRole('button', { name: '保存并继续' }).click()
    await toast(page, '新增成功')
    // The dialog stays on an empty form of the same class triple.
    assert.equal(await editor.locator('textarea').inputValue(), '')
    assert.equal(await item(editor, '通用名').locator('input').inputValue(), '')
    assert.match(await item(editor, '类型').innerText(), /药品[\s\S]*西药/)
    await editor.locator('.pub_dialog-close').click()

    const listed = page.locator('.drug-basic-data-list .el-table__body tr', { hasText: '缬沙坦胶囊' }).first()
    await listed.waitFor()
    const text = await listed.innerText()
    assert.match(text, /80mg\*14粒/)
    assert.match(text, /14粒\/10盒\/箱/)
    assert.match(text, /1234\.5 \/ 盒/)
    assert.match(text, /不可拆零/)
    const saved = okAnswer(
      await api(admin, 'GET', '/goods-api/v1/goods/page?condition=6921168509256&pageNum=1&pageSize=20'),
    )
    const mine = saved.list.find((r) => r.minConversion === 14)
    assert.ok(mine, JSON.stringify(saved.list))
    assert.equal(mine.code, '6921168509256')
    assert.equal(mine.retailPrice, 1234.5)
    assert.equal(mine.maxUnit, '箱')
    assert.equal(mine.category, 1)
  })
})

test('a herbal record checks only the fields it shows', async (t) => {
  await withPage(t, async (page) => {
    await basicDataPage(page)
    const editor = await chooseTypes(page, '药品', '中药饮片', '中药饮片')
    for (const hidden of ['产地/生产企业', '批准文号', '条形码', '大包装', '用药途径', '频次']) {
      assert.equal(await item(editor, hidden).count(), 0, hidden)
    }
    await editor.getByRole('button', { name: '保存', exact: true }).click()
    for (const message of ['请输入通用名', '请输入剂量', '请输入单价', '请输入最小包装数量']) {
      await editor.locator('.el-form-item__error', { hasText: message }).waitFor()
    }
    assert.equal(await editor.locator('.el-form-item__error', { hasText: '请选择用药途径' }).count(), 0)

    await editor.getByPlaceholder('请搜索项目名称、国家编码、批准文号').fill('黄芪')
    await page.locator('.drug-search-panel .el-table__body tr', { hasText: '黄芪' }).first().click()
    assert.ok(await editor.getByText('允许拆零销售').locator('..').locator('.is-checked').count())
    await item(editor, '零售价格').locator('input').first().fill('0.12')
    await editor.getByRole('button', { name: '保存', exact: true }).click()
    await toast(page, '新增成功')
    const row = page.locator('.drug-basic-data-list .el-table__body tr', { hasText: '黄芪' }).first()
    await row.waitFor()
    assert.match(await row.innerText(), /中药饮片[\s\S]*是/)
  })
})

test('对码 keeps one of the candidates found by approval number; clearing keeps the class', async (t) => {
  await withPage(t, async (page) => {
    const admin = await basicDataPage(page)
    await page.getByPlaceholder('名称、编码').fill('YP1001')
    await page.getByRole('button', { name: '查询' }).click()
    const row = page.locator('.drug-basic-data-list .el-table__body tr', { hasText: '阿莫西林胶囊' }).first()
    await row.waitFor()
    const id = okAnswer(
      await api(admin, 'GET', '/goods-api/v1/goods/page?condition=YP1001&pageNum=1&pageSize=5'),
    ).list[0].id

    await row.getByRole('button', { name: '对码' }).click()
    const dialog = page.locator('.el-dialog', { hasText: '当前药品信息' })
    const candidates = dialog.locator('.matching-code-candidates .el-table__body-wrapper tr')
    await candidates.filter({ hasText: '0.5g*12粒' }).waitFor()
    assert.equal(await candidates.count(), 2)
    const ok = dialog.getByRole('button', { name: '确定' })
    assert.equal(await ok.isDisabled(), true)
    await candidates.nth(0).locator('.el-checkbox').click()
    await candidates.nth(1).locator('.el-checkbox').click()
    assert.equal(
      await dialog
        .locator('.matching-code-candidates .el-table__body-wrapper .el-checkbox.is-checked')
        .count(),
      1,
    )
    assert.equal(await candidates.nth(1).locator('.el-checkbox.is-checked').count(), 1)
    await ok.click()
    await toast(page, '对码成功')
    let record = okAnswer(await api(admin, 'GET', `/goods-api/v1/goods/detail?id=${id}`))
    // The second candidate, ticked last, is the one written.
    assert.equal(record.chsCode, 'XJ01CAA040E001020100231')
    assert.equal(record.classAb, '甲类')

    await row.getByRole('button', { name: '对码' }).click()
    await dialog.getByRole('button', { name: '清除医保信息' }).click()
    await toast(page, '清除成功')
    record = okAnswer(await api(admin, 'GET', `/goods-api/v1/goods/detail?id=${id}`))
    assert.equal(record.chsCode, '')
    assert.equal(record.baseCode, '')
    assert.equal(record.classAb, '甲类')
  })
})

test('the list switch stops a record and the list shows it', async (t) => {
  await withPage(t, async (page) => {
    const admin = await basicDataPage(page)
    await page.getByPlaceholder('名称、编码').fill('YP1002')
    await page.getByRole('button', { name: '查询' }).click()
    const row = page.locator('.drug-basic-data-list .el-table__body tr').first()
    await row.filter({ hasText: 'YP1002' }).waitFor()
    await row.locator('.el-switch').click()
    await toast(page, '操作成功')
    await row.locator('.el-switch:not(.is-checked)').waitFor()
    const record = okAnswer(
      await api(admin, 'GET', '/goods-api/v1/goods/page?condition=YP1002&pageNum=1&pageSize=5'),
    ).list[0]
    assert.equal(record.status, 0)
  })
})

test('a second opening asks no cached dictionary; one failed answer stores no copy', async (t) => {
  await withPage(t, async (page) => {
    await basicDataPage(page)
    const asked = []
    page.on('request', (r) => {
      const m = /\/dict-api\/v1\/dict\/items\/([^/?]+)/.exec(r.url())
      if (m && CACHED.includes(m[1])) asked.push(m[1])
    })
    let failPc = true
    await page.route('**/dict-api/v1/dict/items/PC', (route) =>
      failPc
        ? route.fulfill({
            contentType: 'application/json',
            body: JSON.stringify({ code: 500, message: '频次字典不可用', result: null }),
          })
        : route.continue(),
    )
    const first = page.locator('.drug-basic-data-list .el-table__body tr').first()

    await first.getByRole('button', { name: '修改' }).click()
    const editor = page.locator('.el-dialog', { hasText: '修改项目' })
    await toast(page, '频次字典不可用')
    await item(editor, '通用名').locator('input').waitFor()
    assert.deepEqual([...asked].sort(), [...CACHED].sort())
    assert.equal(await page.evaluate(() => sessionStorage.getItem('pharmacyDataOptions')), null)
    await editor.locator('.pub_dialog-close').click()
    await editor.waitFor({ state: 'hidden' })

    // Asked again: the page's dictionary cache kept the eleven answered lists, so only the refused
    // one goes out; now all are there, the copy is stored, and the next opening (by double click)
    // asks none.
    failPc = false
    asked.length = 0
    await first.getByRole('button', { name: '修改' }).click()
    await page.waitForFunction(() => sessionStorage.getItem('pharmacyDataOptions'))
    assert.deepEqual(asked, ['PC'])
    const stored = JSON.parse(await page.evaluate(() => sessionStorage.getItem('pharmacyDataOptions')))
    assert.deepEqual(Object.keys(stored).sort(), CACHED.map((c) => `${c}List`).sort())
    await editor.locator('.pub_dialog-close').click()
    await editor.waitFor({ state: 'hidden' })

    asked.length = 0
    await first.dblclick()
    await item(editor, '通用名').locator('input').waitFor()
    await page.waitForTimeout(500)
    assert.deepEqual(asked, [])
    // The units still come from the stored copy.
    await item(editor, '最小包装数量/单位').locator('.el-input-group__append .el-select__wrapper').click()
    await page
      .locator('.el-select-dropdown:visible .el-select-dropdown__item', { hasText: exact('盒') })
      .first()
      .waitFor()
  })
})
