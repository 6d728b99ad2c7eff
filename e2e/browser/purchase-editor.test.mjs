// The purchase order editors against the real business server and its traceability stand-in: an
// order filled from an upstream ship bill is saved and submitted with the bill's lines, a loaded order
// saved again keeps its expiry dates, and the warehouse twin refuses a line that names no drug. Every
// order here is the test's own and is deleted at the end; the drugstore's link to the platform is
// approved for the test and rejected again afterwards, so later files can submit it anew.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { BUSINESS, PAGE_ORIGIN, login, storeSession, withPage, shown } from './lib.mjs'
import { server } from './login-helpers.mjs'

const DRUGSTORE = '安康大药房（文一店）'
const created = []
let user = null

/** A call as `user` in its chosen institution, answering the envelope. */
async function call(who, method, path, body) {
  const res = await fetch(`${BUSINESS}${path}`, {
    method,
    headers: {
      [who.tokenName]: `${who.tokenPrefix} ${who.token}`,
      'Client-Id': 'merchant',
      Platform: 'WEB',
      'Store-Id': String(who.store.id),
      'Content-Type': 'application/json',
    },
    body: body && JSON.stringify(body),
  })
  return res.json()
}
async function result(who, method, path, body) {
  const answer = await call(who, method, path, body)
  assert.equal(answer.code, 200, `${path}: ${answer.message}`)
  return answer.result
}

const review = (storeId, decision, remark) =>
  execFileSync(server.binary, [
    '--data',
    server.data,
    '--review',
    'codetrust',
    String(storeId),
    decision,
    ...(remark ? [remark] : []),
  ])

let drugstoreId = null
before(async () => {
  const admin = await login('admin')
  admin.store = admin.storeList.find((s) => s.organizationName === DRUGSTORE)
  drugstoreId = admin.store.id
  // Submitted unless a run before left it approved; the platform's operator approves it.
  await call(admin, 'POST', '/dict-api/v1/codeTrustConfig/submitAudit', {
    merchantStoreId: drugstoreId,
    deployType: 2,
    refEntId: 'ENT330106000000202',
  })
  review(drugstoreId, 'approve')
  user = await login('zhanghf')
  user.store = user.storeList.find((s) => s.organizationName === DRUGSTORE)
})

after(async () => {
  for (const id of created) await call(user, 'POST', `/goods-api/v1/purchase/order/delete?id=${id}`)
  if (drugstoreId !== null) review(drugstoreId, 'reject', '测试结束')
})

const day = (offset) => new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10)

async function openEditor(page, widget, order) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.evaluate((u) => {
    sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(u.store))
    sessionStorage.setItem('MERCHANT_SHOP_LIST', JSON.stringify(u.storeList))
  }, user)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=${widget}${order ? `&order=${order}` : ''}`)
  const dialog = page.locator('.el-dialog', { hasText: '采购单编号' })
  await dialog.locator('.purchase-no', { hasText: /^CG/ }).waitFor()
  return dialog
}

/** Opens the select of class `css` in the dialog and picks the option with that text. */
async function pick(page, dialog, css, text) {
  await dialog.locator(`.${css}`).click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: text }).first().click()
}

const linesOf = (dialog) => dialog.locator('.purchase-lines .el-table__body-wrapper .el-table__row')

async function searchAndPick(page, dialog, text) {
  await dialog.locator('.purchase-search input').fill(text)
  const row = page.locator('.drug-search-panel .el-table__row', { hasText: text }).first()
  await row.waitFor()
  await row.click()
}

/** The stored order of the number, with its lines. */
async function storedOrder(code) {
  const page = await result(
    user,
    'GET',
    `/goods-api/v1/purchase/order/page?condition=${code}&pageNum=1&pageSize=10`,
  )
  const row = page.list.find((o) => o.purchaseOrderCode === code)
  assert.ok(row, `order ${code} stored`)
  if (!created.includes(row.id)) created.push(row.id)
  return result(user, 'GET', `/goods-api/v1/purchase/order/${row.id}`)
}

test('a bill pulled into a new order replaces the typed lines, is submitted, and re-saved keeps its expiry', async (t) => {
  await withPage(t, async (page) => {
    const dialog = await openEditor(page, 'pe-editor')
    const code = (await dialog.locator('.purchase-no').innerText()).trim()
    await pick(page, dialog, 'form-store', '零售药房')
    // A pharmacist opening a new order is its buyer; anyone else types a name.
    const buyer = dialog.locator('.form-buyer')
    if (!(await buyer.innerText()).includes('张海峰')) {
      await buyer.click()
      await page.keyboard.type('张海峰')
      await page.keyboard.press('Enter')
    }
    await pick(page, dialog, 'form-supplier', '国药控股浙江有限公司')
    // A drug typed in before the pull goes with the pull.
    await searchAndPick(page, dialog, '维生素C片')
    await linesOf(dialog).first().waitFor()

    // The link is approved: the pull range loads the supplier's bills only.
    const range = dialog.locator('.form-range input')
    await range.nth(0).fill(day(-30))
    await range.nth(1).fill(day(0))
    await range.nth(1).press('Enter')
    await dialog.locator('.purchase-no').click()
    await dialog.locator('.form-bill').click()
    const options = page.locator('.el-select-dropdown__item:visible')
    await options.first().waitFor()
    assert.deepEqual(
      (await options.allInnerTexts()).map((o) => o.split(' / ')[0]),
      ['SO880001'],
      'only the bills of the supplier enterprise',
    )
    await options.first().click()
    await dialog.locator('.form-pull').click()
    await shown(page, '已获取单据 SO880001 的明细')

    const rows = linesOf(dialog)
    await page.waitForFunction(
      () => document.querySelectorAll('.purchase-lines .el-table__body-wrapper .el-table__row').length === 3,
    )
    const names = ['阿莫西林胶囊', '布洛芬缓释胶囊', '连花清瘟胶囊']
    for (const [i, name] of names.entries()) assert.match(await rows.nth(i).innerText(), new RegExp(name))
    assert.equal(await rows.nth(0).locator('.line-num input').inputValue(), '5')
    assert.equal(await rows.nth(0).locator('.line-expiry').innerText(), '2027-11-01')

    for (const [i, price] of ['12.5', '10', '0.1'].entries())
      await rows.nth(i).locator('.line-price input').fill(price)
    assert.equal(await rows.nth(0).locator('.line-amount').innerText(), '62.5')
    // 3 × 0.1 is 0.3 exactly, not 0.30000000000000004.
    assert.equal(await rows.nth(2).locator('.line-amount').innerText(), '0.3')
    await dialog.locator('.purchase-total', { hasText: '合计金额： 102.80' }).waitFor()

    await dialog.locator('.purchase-submit').click()
    await shown(page, '提交成功')
    await page.locator('#pe-listed', { hasText: '1' }).waitFor()

    const order = await storedOrder(code)
    assert.equal(Number(order.status), 1)
    assert.equal(order.totalPrice, 102.8)
    assert.deepEqual(
      order.productList.map((l) => [
        l.projectName,
        l.num,
        l.purchasePrice,
        l.totalPrice,
        l.batchNo,
        l.endTime,
        l.billCode,
      ]),
      [
        ['阿莫西林胶囊', 5, 12.5, 62.5, 'B2511021', '2027-11-01', 'SO880001'],
        ['布洛芬缓释胶囊', 4, 10, 40, 'B2510033', '2027-10-14', 'SO880001'],
        ['连花清瘟胶囊', 3, 0.1, 0.3, 'B2509012', '2027-09-07', 'SO880001'],
      ],
    )
    assert.equal(order.productList[0].startTime, '2025-11-02')

    // Opened again and saved unchanged: the expiry dates stay.
    const again = await openEditor(page, 'pe-editor', order.id)
    await again.locator('.line-expiry', { hasText: '2027-11-01' }).waitFor()
    await again.locator('.pub_dialog-ok').click()
    await shown(page, '保存成功')
    const resaved = await storedOrder(code)
    assert.deepEqual(
      resaved.productList.map((l) => [l.endTime, l.startTime, l.totalPrice]),
      order.productList.map((l) => [l.endTime, l.startTime, l.totalPrice]),
    )
  })
})

test('the warehouse twin refuses a stock row that names no drug, and saves the drug it was searched by', async (t) => {
  await withPage(t, async (page) => {
    // A warning row as a stock list might send it: the batch's own id, no projectId.
    await page.route('**/goods-api/v1/warehouse/inventory/info**', (route) =>
      route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({
          code: 200,
          message: 'ok',
          result: [{ id: 900001, projectName: '库存批次行', bookNumStr: '3盒', unit: '盒' }],
        }),
      }),
    )
    const dialog = await openEditor(page, 'pe-storage-editor')
    const code = (await dialog.locator('.purchase-no').innerText()).trim()
    await pick(page, dialog, 'form-supplier', '国药控股浙江有限公司')
    await dialog.locator('.form-buyer input').fill('张海峰')
    await pick(page, dialog, 'form-store', '总仓')
    await dialog.locator('.stock-warning__table .el-table__row', { hasText: '库存批次行' }).dblclick()
    const rows = linesOf(dialog)
    await rows.first().waitFor()
    async function fill(row, num, price) {
      await row.locator('.line-unit').click()
      await page.locator('.el-select-dropdown__item:visible', { hasText: '盒' }).first().click()
      await row.locator('.line-num input').fill(num)
      await row.locator('.line-price input').fill(price)
    }
    await fill(rows.first(), '2', '3')
    assert.equal(await rows.first().locator('.line-amount').innerText(), '6.00')
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '第1行，药品不能为空')

    await searchAndPick(page, dialog, '阿莫西林胶囊')
    await page.waitForFunction(
      () => document.querySelectorAll('.purchase-lines .el-table__body-wrapper .el-table__row').length === 2,
    )
    await fill(rows.first(), '4', '8.5')
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '第2行，药品不能为空')
    await rows.nth(1).locator('.line-remove').click()
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '保存成功')

    const [record] = await result(
      user,
      'GET',
      `/goods-api/v1/goods/search?condition=${encodeURIComponent('阿莫西林胶囊')}`,
    )
    const order = await storedOrder(code)
    assert.equal(Number(order.pharmacyWarehouseType), 2)
    assert.deepEqual(
      order.productList.map((l) => [l.projectId, l.num, l.purchasePrice, l.totalPrice]),
      [[record.id, 4, 8.5, 34]],
    )
  })
})
