// The service catalogue pages against the real business server: services taken over from the
// platform catalogue and saved, "保存并继续" and a second entry typed by hand, a combination summed
// from its items, code matching and clearing, a delete and the pager.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { choose, shown, withPage } from './lib.mjs'
import { adminPage, api, okAnswer } from './login-helpers.mjs'

const CHECK = '/project-m/medical-service/check'
const INSPECT = '/project-m/medical-service/inspect'
const OTHER = '/project-m/medical-service/other'

const dialogOf = (page, title) =>
  page.locator('.el-dialog').filter({ has: page.getByText(title, { exact: true }) })
const rowOf = (page, list, name) => page.locator(`.${list}__table .el-table__body tr`, { hasText: name })

// Picks an option of an Element Plus select inside `scope`: in the select's own list (its input
// names it), as a list still closing from an earlier pick holds the same texts.

// The platform row found by `keyword`, taken over into the editor.
async function takeOver(page, dialog, keyword, name) {
  await dialog.getByPlaceholder('请搜索项目名称、国家编码').fill(keyword)
  await page.locator('.drug-search-panel .el-table__body tr', { hasText: name }).first().click()
  await assert.doesNotReject(() =>
    dialog.locator('.service-name input').evaluate((el, n) => {
      if (el.value !== n) throw new Error(el.value)
    }, name),
  )
}

async function fillPrices(page, dialog, price, cost) {
  await dialog.locator('.service-price input').fill(price)
  await dialog.locator('.service-cost-price input').fill(cost)
  await choose(page, dialog.locator('.service-ownership'), '共用')
  await dialog.locator('.service-status').getByText('启用').click()
}

test('an examination taken over, priced and saved lists with its level price; 保存并继续 starts an empty entry', async (t) => {
  await withAdmin(t, CHECK, async (page) => {
    const saves = []
    page.on('request', (r) => {
      if (r.url().includes('/medical/service/save')) saves.push(r.postDataJSON())
    })
    await page.locator('.service-check__add').click()
    let dialog = dialogOf(page, '新增项目')
    await dialog.getByText('温馨提示：请参照当地医保局最新医疗服务收费标准定价！').waitFor()
    await takeOver(page, dialog, '甲状腺', '甲状腺彩色多普勒超声')
    await dialog.locator('.service-info-countryCode', { hasText: '220201003' }).waitFor()
    await fillPrices(page, dialog, '95', '30')
    await dialog.getByRole('button', { name: '保存', exact: true }).click()
    await shown(page, '新增成功')
    const row = rowOf(page, 'service-check', '甲状腺彩色多普勒超声')
    await row.waitFor()
    // The clinic is a level-1 institution: its price is the row's first-level price.
    assert.equal((await row.locator('.service-level-price').innerText()).trim(), '80')
    assert.match(await row.innerText(), /JC\d{6}/)
    assert.equal(saves[0].category, 1)
    assert.equal(saves[0].receiptFee, '检查费')
    assert.ok(!('id' in saves[0]))

    // 保存并继续: the dialog stays, empty, with its finance class set again for a hand-typed entry.
    await page.locator('.service-check__add').click()
    dialog = dialogOf(page, '新增项目')
    await takeOver(page, dialog, '动态心电', '动态心电图')
    await fillPrices(page, dialog, '150', '40')
    await dialog.getByRole('button', { name: '保存并继续' }).click()
    await shown(page, '新增成功')
    await rowOf(page, 'service-check', '动态心电图').waitFor()
    assert.equal(await dialog.locator('.service-name input').inputValue(), '')
    assert.equal(saves[1].type, 1)
    await dialog.locator('.service-name input').fill('手工检查项目')
    await choose(page, dialog.locator('.service-project-type'), '超声')
    await fillPrices(page, dialog, '12', '3')
    await choose(page, dialog.locator('.service-price-unit'), '盒')
    await choose(page, dialog.locator('.service-cost-unit'), '盒')
    await dialog.getByRole('button', { name: '保存', exact: true }).click()
    await shown(page, '新增成功')
    await rowOf(page, 'service-check', '手工检查项目').waitFor()
    assert.equal(saves[2].financeType, '0301')
  })
})

test('a laboratory single item taken over is created, and a combination of three is summed and lists each item once', async (t) => {
  await withAdmin(t, INSPECT, async (page, admin) => {
    const writes = []
    page.on('request', (r) => {
      if (/\/medical\/service\/(save|update)$/.test(r.url())) writes.push(new URL(r.url()).pathname)
    })
    await page.locator('.service-add-single').click()
    const dialog = dialogOf(page, '新增项目')
    await takeOver(page, dialog, '乙型', '乙型肝炎表面抗原测定')
    await fillPrices(page, dialog, '28', '9')
    await choose(page, dialog.locator('.service-sample'), '血液')
    await dialog.getByRole('button', { name: '保存', exact: true }).click()
    await shown(page, '新增成功')
    await rowOf(page, 'service-inspect', '乙型肝炎表面抗原测定').waitFor()
    assert.deepEqual(writes, ['/goods-api/v1/medical/service/save'])

    for (const [name, price] of [
      ['组合项甲', 10],
      ['组合项乙', 20],
      ['组合项丙', 30],
    ])
      okAnswer(
        await api(
          admin,
          'POST',
          '/goods-api/v1/medical/service/save',
          {
            category: 2,
            projectName: name,
            financeType: '0302',
            projectType: '030201',
            price,
            priceUnit: '次',
            costPrice: 1,
            costPriceUnit: '次',
            sampleType: '血液',
            projectOwnership: '1',
            status: 1,
          },
          admin.storeList[0],
        ),
      )
    await page.locator('.service-add-combination').click()
    const combo = page.locator('.combination-editor')
    const pick = async (names) => {
      await combo.locator('.combination-add').click()
      const picker = page.locator('.single-item-picker')
      await picker.getByPlaceholder('请搜索项目名称、项目编码').fill('组合项')
      await picker.locator('.single-item-picker__find').click()
      for (const n of names)
        await picker.locator('.el-table__body tr', { hasText: n }).locator('.el-checkbox').click()
      await picker.getByRole('button', { name: '确定' }).click()
      await picker.waitFor({ state: 'hidden' })
    }
    await pick(['组合项甲', '组合项乙', '组合项丙'])
    await pick(['组合项甲'])
    assert.equal(await combo.locator('.combination-items .el-table__body tr').count(), 3)
    assert.equal(await combo.locator('.combination-price input').inputValue(), '60')
    assert.equal(await combo.locator('.combination-cost-price input').inputValue(), '3')
    await combo.locator('.service-name input').fill('三项组合')
    await choose(page, combo.locator('.service-project-type'), '临床检验')
    await choose(page, combo.locator('.service-ownership'), '共用')
    await combo.locator('.service-status').getByText('启用').click()
    await combo.getByRole('button', { name: '保存', exact: true }).click()
    await shown(page, '新增成功')
    await page.locator('.service-filter-category').getByText('组合项目').click()
    const row = rowOf(page, 'service-inspect', '三项组合')
    await row.waitFor()
    assert.match(await row.innerText(), /\b60\b/)
    // The combination opens in its own editor with its three items.
    await row.dblclick()
    const edit = page.locator('.combination-editor', { hasText: '修改组合项目' })
    await edit.locator('.combination-items .el-table__body tr', { hasText: '组合项丙' }).waitFor()
    assert.equal(await edit.locator('.combination-items .el-table__body tr').count(), 3)
  })
})

test('code matching and clearing show in the list; a delete asks its question; 查询 on page 3 shows page 1', async (t) => {
  await withAdmin(t, OTHER, async (page, admin) => {
    const row = rowOf(page, 'service-other', '针刺')
    await row.locator('.service-match-btn').click()
    const dialog = dialogOf(page, '对码')
    const chs = dialog.locator('.matching-codes__chs .el-table__body tr')
    await chs.first().waitFor()
    await dialog.getByRole('button', { name: '清除医保信息' }).click()
    await shown(page, '清除成功')
    const detail = async () =>
      okAnswer(
        await api(
          admin,
          'GET',
          '/goods-api/v1/medical/service/page?pageNum=1&pageSize=100&category=4',
          null,
          admin.storeList[0],
        ),
      ).list.find((r) => r.projectName === '针刺')
    const cleared = await detail()
    assert.equal(cleared.chsCode, '')
    assert.ok(cleared.onlyCode !== undefined)

    await row.locator('.service-match-btn').click()
    await chs.first().waitFor()
    await chs.first().locator('.el-checkbox').click()
    await dialog.getByRole('button', { name: '确定' }).click()
    await shown(page, '对码成功')
    const matched = await detail()
    assert.notEqual(matched.chsCode, '')

    // The delete's question, then 取消删除, then the delete itself.
    await row.locator('.service-delete-btn').click()
    const box = page.locator('.el-message-box', { hasText: '确认要删除此项目吗？删除后将无法恢复' })
    await box.getByText('删除项目').waitFor()
    await box.getByRole('button', { name: '取消' }).click()
    await shown(page, '取消删除')
    await row.locator('.service-delete-btn').click()
    await box.getByRole('button', { name: '确认' }).click()
    await shown(page, '删除成功')
    await row.waitFor({ state: 'detached' })

    for (let i = 0; i < 45; i++)
      okAnswer(
        await api(
          admin,
          'POST',
          '/goods-api/v1/medical/service/save',
          {
            category: 4,
            projectName: `分页项目${i}`,
            financeType: '0305',
            projectType: '030501',
            price: 1,
            priceUnit: '次',
            costPrice: 1,
            costPriceUnit: '次',
            projectOwnership: '1',
            status: 1,
          },
          admin.storeList[0],
        ),
      )
    await page.locator('.service-other__search').click()
    await page.locator('.el-pager li', { hasText: /^3$/ }).click()
    await page.locator('.el-pager li.is-active', { hasText: /^3$/ }).waitFor()
    await page.locator('.service-filter-condition input').fill('分页项目')
    const asked = page.waitForRequest((r) => r.url().includes('/medical/service/page?'))
    await page.locator('.service-other__search').click()
    assert.equal(new URL((await asked).url()).searchParams.get('pageNum'), '1')
    await page.waitForFunction(
      () => document.querySelector('.el-pager li.is-active')?.textContent.trim() === '1',
    )
  })
})

async function withAdmin(t, path, body) {
  await withPage(t, async (page) => {
    const admin = await adminPage(page, path)
    await page.locator('.el-table__body tr').first().waitFor()
    await body(page, admin)
  })
}
