// The pharmacy's stocktake against the real business server: a drug of 10片 a 盒 is stocked into the
// clinic's 门诊西药房 as a batch of its own (144片 at 12.5 a 盒, through the purchase API), counted on
// the stocktake page as 14盒2片, submitted and passed; the sheet books a 盘亏出库 of 2片 worth 2.50,
// the batch holds 142片, and the detail's 类型 link opens that stock-out record. The batch is this
// test's own, so the seeded batches other files read stay as they were.
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { login, withPage, WAIT_MS, shown } from './lib.mjs'
import { adminPage, api, okAnswer, sql } from './login-helpers.mjs'

const DRUG = `盘点测试片${Date.now() % 100000}`
let batchId

const titled = (page, title) =>
  page
    .locator('.el-dialog')
    .filter({ has: page.locator('.pub_dialog-title', { hasText: new RegExp(`^${title}$`) }) })

before(async () => {
  const admin = await login('admin')
  const store = admin.storeList[0]
  const pharmacyId = sql(
    `SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ${Number(store.id)} AND json_extract(body, '$.pharmacyName') = '门诊西药房'`,
  )
  assert.ok(pharmacyId, `门诊西药房 of ${store.organizationName}`)
  const supplierId = sql(
    `SELECT id FROM docs WHERE kind = 'provider' AND json_extract(body, '$.providerName') = '华东医药股份有限公司'`,
  )
  okAnswer(
    await api(admin, 'POST', '/goods-api/v1/goods/save', {
      type: '01',
      financeType: '0101',
      projectType: 'WESTERN_MEDICINE',
      projectName: DRUG,
      content: 0.5,
      contentUnit: 'g',
      unit: '盒',
      minUnit: '片',
      minConversion: 10,
      retailPrice: 18,
      split: 1,
      splitPrice: 1.8,
      approach: '口服',
      frequency: '3次/日(tid)',
      status: 1,
    }),
  )
  const goodsId = Number(sql(`SELECT id FROM goods WHERE project_name = '${DRUG}'`))
  assert.ok(goodsId, 'the drug record was saved')
  const code = okAnswer(await api(admin, 'GET', '/goods-api/v1/code/get?type=CG'))
  const order = okAnswer(
    await api(admin, 'POST', '/goods-api/v1/purchase/order/save', {
      purchaseOrderCode: code,
      pharmacyWarehouseType: 1,
      pharmacyWarehouseId: Number(pharmacyId),
      supplierId: Number(supplierId),
      buyer: '林志远',
      productList: [{ projectId: goodsId, purchaseUnit: '片', num: 144, purchasePrice: '12.5' }],
    }),
  )
  okAnswer(await api(admin, 'POST', '/goods-api/v1/purchase/order/submit', { id: order.id }))
  okAnswer(await api(admin, 'POST', '/goods-api/v1/purchase/order/audit', { id: order.id, status: 2 }))
  const full = okAnswer(await api(admin, 'GET', `/goods-api/v1/purchase/order/${order.id}`))
  const line = full.productList[0]
  okAnswer(
    await api(admin, 'POST', '/goods-api/v1/stock/in/save', {
      id: order.id,
      pharmacyWarehouseType: 1,
      type: 1001,
      productList: [
        {
          id: line.id,
          projectId: goodsId,
          stockInUnit: '片',
          stockInNum: 144,
          purchasePrice: '12.5',
          retailPrice: '18',
          splitPrice: '1.8',
          batchNo: 'PD-E2E-01',
          startTime: '2025-06-01',
          endTime: '2028-05-31',
          checkResult: 1,
        },
      ],
    }),
  )
  batchId = sql(`SELECT id FROM inventory_batch WHERE goods_id = ${Number(goodsId)}`)
  assert.equal(sql(`SELECT quantity FROM inventory_batch WHERE id = ${Number(batchId)}`), '144000')
})

test('a count of 14盒2片 against 144片 books a 盘亏出库 of 2片 worth 2.50 that the 类型 link opens', async (t) => {
  await withPage(t, async (page, problems) => {
    await adminPage(page, '/pharmacy-m/inventory-m/inventory')
    await page.locator('.stocktake-list__table').waitFor()

    // 新增 makes the sheet for the chosen pharmacy and opens the editor on it.
    await page.locator('.stocktake-list__add').click()
    const chooser = titled(page, '选择盘点药房')
    await chooser.locator('.stocktake-store-chooser__store').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '门诊西药房' }).click()
    await chooser.locator('.pub_dialog-ok').click()
    const editor = titled(page, '库存盘点')
    await editor.getByText(/盘点单编号：PD\d+/).waitFor()
    const code = (await editor.locator('.stocktake-editor__code').innerText())
      .replace('盘点单编号：', '')
      .trim()

    // The not-counted panel offers the batch; picking it from the search takes it off the panel.
    await editor.locator('.stocktake-panel__rows', { hasText: DRUG }).waitFor()
    await editor.locator('.stocktake-editor__search input').fill(DRUG)
    await page.locator('.drug-search-panel tr', { hasText: DRUG }).click()
    const row = editor.locator('.stocktake-editor__lines .el-table__body-wrapper .el-table__row', {
      hasText: DRUG,
    })
    await row.waitFor()
    await row.getByText('14盒4片').waitFor()
    assert.equal(await editor.locator('.stocktake-panel__rows', { hasText: DRUG }).count(), 0)
    await row.locator('.stocktake-editor__num input').fill('14')
    await row.locator('.stocktake-editor__minNum input').fill('2')
    await row.locator('.stocktake-editor__minNum input').press('Tab')

    await editor.locator('.stocktake-editor__submit').click()
    await page
      .locator('.el-message-box', { hasText: '提交审核将结束本次盘点，确认要提交吗？' })
      .getByRole('button', { name: '确认' })
      .click()
    await shown(page, '提交成功')
    await editor.waitFor({ state: 'hidden' })

    const listed = page.locator('.stocktake-list__table .el-table__body-wrapper .el-table__row', {
      hasText: code,
    })
    await listed.getByText('待审核').waitFor()
    await listed.locator('.stocktake-list__audit').click()
    const audit = titled(page, '审核盘点单')
    await audit.getByText('审核通过', { exact: true }).click()
    await audit.locator('.pub_dialog-ok').click()
    await shown(page, '审核成功')
    await listed.getByText('审核通过').waitFor()
    assert.equal(sql(`SELECT quantity FROM inventory_batch WHERE id = ${Number(batchId)}`), '142000')

    await listed.locator('.stocktake-list__detail').click()
    const detail = titled(page, '盘点列表')
    await detail.locator('.stocktake-detail__loss', { hasText: '2.50' }).waitFor()
    const line = detail.locator('.stocktake-detail__lines .el-table__body-wrapper .el-table__row', {
      hasText: DRUG,
    })
    await line.getByText('-2片').waitFor()
    const link = line.locator('.stocktake-detail__link')
    await link.getByText('盘亏出库').waitFor()
    const stockOut = (await link.innerText()).match(/CK\d+/)?.[0]
    assert.ok(stockOut, 'the line names its stock-out document')
    await link.click()

    await page.waitForFunction(
      (no) => location.hash === `#/pharmacy-m/outBound/record?orderNo=${no}`,
      stockOut,
      { timeout: WAIT_MS },
    )
    const record = page.locator('.stock-record__table .el-table__body-wrapper tr', { hasText: stockOut })
    await record.getByText('盘亏出库').waitFor()
    await record.getByText('2.50').waitFor()
    // The settlement assistant is not running here: only policy violations count.
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})
