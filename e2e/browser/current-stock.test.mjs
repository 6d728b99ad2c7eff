// The current-stock and drug management pages against the real business server, under a page clock
// fixed at 2027-01-15 10:00: the clinic pharmacy's batches in their expiry colours; then a warning
// stock set and shown, a batch's retail price and expiry date changed and kept.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { typeDate, withPage, shown } from './lib.mjs'
import { adminPage, open, sql } from './login-helpers.mjs'

const NOW = new Date(2027, 0, 15, 10, 0, 0)
const toast = (page, text) => shown(page, text)
const squash = (s) => s.replace(/\s+/g, '')
const policyProblems = (problems) => problems.filter((p) => /Content Security Policy/i.test(p))

let goodsId
before(() => {
  goodsId = sql("SELECT goods_id FROM inventory_batch WHERE batch_no = 'B2504001'")
})

async function search(page, prefix, text) {
  const box = page.locator(`${prefix}__condition input`)
  await box.fill(text)
  await box.press('Enter')
}

test('current stock colours each batch by its expiry against the page clock', async (t) => {
  await withPage(t, async (page, problems) => {
    await page.clock.setFixedTime(NOW)
    await adminPage(page, '/pharmacy-m/inventory-m/current')
    const table = page.locator('.current-stock__table')
    const expiryOf = async (batchNo) => {
      const row = table.locator('.el-table__body tr', { hasText: batchNo }).first()
      await row.waitFor()
      return row.locator('.current-stock__expiry').evaluate((e) => getComputedStyle(e).color)
    }
    // 2027-03-21 is 65 days ahead, 2028-02-05 more than 90.
    await search(page, '.current-stock', 'YP1001')
    assert.equal(await expiryOf('B2504001'), 'rgb(230, 162, 60)')
    assert.equal(await expiryOf('B2502003'), 'rgb(96, 98, 102)') // the table's plain text
    await table.locator('.el-table__body tr', { hasText: 'B2504001' }).getByText('52盒').waitFor()
    // Its two sealed packages of 24 capsules are what its trace codes still hold.
    await table
      .locator('.el-table__body tr', { hasText: 'B2504001' })
      .locator('.current-stock__trace')
      .first()
      .click()
    const trace = page.locator('.trace-stock-modal')
    await trace.getByText('81001000000000000002').waitFor()
    assert.equal(
      squash(await trace.locator('.trace-stock-modal__total').innerText()),
      '剩余2盒0粒，共2条追溯码',
    )
    await trace.locator('.trace-stock-modal__close').click()
    await trace.waitFor({ state: 'detached' })
    // 2027-02-18 is 34 days ahead; 2027-01-12 has passed.
    await search(page, '.current-stock', 'YP1013')
    assert.equal(await expiryOf('B2502027'), 'rgb(245, 108, 108)')
    await search(page, '.current-stock', 'YP1007')
    assert.equal(await expiryOf('B2403014'), 'rgb(177, 179, 184)')
    await page.getByText('效期预警：').waitFor()
    assert.deepEqual(policyProblems(problems), [])
  })
})

test('drug management sets a warning and changes a batch price and expiry in place', async (t) => {
  // The batch's prices and expiry are the seed's again afterwards: later files price and scan it.
  const seeded = sql(
    "SELECT retail_price || ',' || split_price || ',' || expiry_date FROM inventory_batch WHERE batch_no = 'B2504001'",
  ).split(',')
  t.after(() =>
    sql(
      `UPDATE inventory_batch SET retail_price = ${seeded[0]}, split_price = ${seeded[1]}, ` +
        `expiry_date = '${seeded[2]}' WHERE batch_no = 'B2504001'`,
    ),
  )
  await withPage(t, async (page, problems) => {
    await adminPage(page, '/pharmacy-m/manage')
    await search(page, '.drug-control', 'YP1001')
    const drug = page.locator(
      '.drug-control__table > .el-table__inner-wrapper > .el-table__body-wrapper tr',
      {
        hasText: '阿莫西林胶囊',
      },
    )
    await drug.first().waitFor()

    // A warning of 5 boxes.
    await drug.first().locator('.drug-control__warning').click()
    const warning = page.locator('.stock-warning-dialog')
    await warning.getByText('预警库存设置').waitFor()
    await warning.locator('.pub_dialog-ok').click()
    await toast(page, '请输入新的预警库存')
    await warning.locator('.stock-warning-dialog__num input').fill('5')
    await warning.locator('.pub_dialog-ok').click()
    await toast(page, '设置成功')
    await drug.first().getByText('5盒', { exact: true }).waitFor()
    assert.equal(
      sql(`SELECT quantity FROM stock_warning WHERE goods_id = ${goodsId} AND holder_type = 1`),
      String(5 * 24 * 1000),
    )

    // The batches open under their drug; the price dialog starts at the current prices.
    await drug.first().click()
    const batch = page.locator('.drug-control__batches tr', { hasText: 'B2504001' })
    await batch.waitFor()
    await batch.locator('.drug-control__price').click()
    const price = page.locator('.price-adjust-dialog')
    const retail = price.locator('.price-adjust-dialog__retail input')
    assert.equal(await retail.inputValue(), '12.8')
    assert.equal(await price.locator('.price-adjust-dialog__split input').inputValue(), '0.55')
    await retail.fill('')
    await price.locator('.pub_dialog-ok').click()
    await price.getByText('请输入新零售价').waitFor()
    await retail.fill('13.5')
    await price.locator('.pub_dialog-ok').click()
    await toast(page, '修改成功')
    assert.equal(
      sql("SELECT retail_price || '|' || split_price FROM inventory_batch WHERE batch_no = 'B2504001'"),
      '135000|5500',
    )

    // The list reloads closed; open it again for the expiry.
    await drug.first().click()
    await batch.waitFor()
    await batch.getByText('13.5/ 盒').waitFor()
    await batch.locator('.drug-control__expiry').click()
    const expiry = page.locator('.expiry-change-dialog')
    const date = expiry.locator('.expiry-change-dialog__date input')
    assert.equal(await date.inputValue(), '2027-03-21')
    await typeDate(date, '2027-08-31')
    await expiry.locator('.pub_dialog-ok').click()
    await toast(page, '修改成功')
    assert.equal(sql("SELECT expiry_date FROM inventory_batch WHERE batch_no = 'B2504001'"), '2027-08-31')
    assert.equal(
      sql("SELECT quantity FROM inventory_batch WHERE batch_no = 'B2504001'"),
      String(52 * 24 * 1000),
    )
    assert.deepEqual(policyProblems(problems), [])
  })
})

test('the warehouse twins list the warehouse stock without the pharmacy actions', async (t) => {
  await withPage(t, async (page, problems) => {
    await adminPage(page, '/storage-m/inventory-m/current')
    const table = page.locator('.current-stock__table')
    await table.locator('.el-table__body tr').first().waitFor()
    assert.equal(await page.locator('.current-stock__switch, .current-stock__trace').count(), 0)
    await page.getByText('所属仓库').waitFor()

    await open(page, '/storage-m/manage')
    const drugs = page.locator('.drug-control__table .drug-control__warning')
    await drugs.first().waitFor()
    await page.locator('.drug-control__table .el-table__body tr').first().click()
    await page.locator('.drug-control__batches').first().waitFor()
    assert.equal(await page.locator('.drug-control__price, .drug-control__expiry').count(), 0)
    assert.deepEqual(policyProblems(problems), [])
  })
})
