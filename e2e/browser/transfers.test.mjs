// Transfers between two institutions of the demo merchant against the real business server: a mode-1
// order asked by the receiving drugstore, shipped by the clinic and booked in by the drugstore; a
// mode-2 order whose stock stays locked until the receiver rejects it, and which a user of a third
// institution cannot confirm. The drug and its stock are made by the test (a record in both
// institutions, bought in by the clinic), so no seeded row changes.
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { choose, consoleLines, login, recordConsole, withPage, shown } from './lib.mjs'
import { api, openInStore, sql, storeCall } from './login-helpers.mjs'

const PAGE = '/pharmacy-m/allot-m/allot'
const SUFFIX = String(Date.now()).slice(-6)
const DRUG = `调拨测试片${SUFFIX}`
// The packages the clinic's batch holds: a transfer carries only codes of its sending batch.
const CODES = Array.from({ length: 23 }, (_, i) => `8${SUFFIX}${String(i).padStart(13, '0')}`)

/** A call as `user` in institution `store`, answering the whole envelope. */
const answer = (user, store, method, path, body) => api(user, method, path, body, store)
const call = storeCall

let admin, clinic, drugstore, hospital, clinicPharmacy, drugstorePharmacy, batch

const one = (query) => Number(sql(query))

before(async () => {
  admin = await login('admin')
  const named = (n) => admin.storeList.find((s) => s.organizationName === n)
  clinic = named('安康仁心诊所')
  drugstore = named('安康大药房（文一店）')
  hospital = named('安康中西医结合医院')
  const pharmacyOf = (store, name) =>
    one(
      `SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ${store.id} AND json_extract(body, '$.pharmacyName') = '${name}'`,
    )
  clinicPharmacy = pharmacyOf(clinic, '门诊西药房')
  drugstorePharmacy = pharmacyOf(drugstore, '零售药房')

  // The drug in both institutions: 10 片 a 盒, 20 盒 a 箱, from a seeded record's fields.
  const template = await call(
    admin,
    clinic,
    'GET',
    `/goods-api/v1/goods/detail?id=${one("SELECT id FROM goods WHERE project_code = 'YP1006'")}`,
  )
  const record = {
    ...template,
    projectName: DRUG,
    minConversion: 10,
    maxConversion: 20,
    approval: `国药准字T${SUFFIX}`,
  }
  for (const k of ['id', 'projectCode', 'chsCode', 'chsName', 'classAb', 'baseCode']) delete record[k]
  for (const store of [clinic, drugstore])
    await call(admin, store, 'POST', '/goods-api/v1/goods/save', record)
  const goodsOf = (store) =>
    one(`SELECT id FROM goods WHERE project_name = '${DRUG}' AND store_id = ${store.id}`)

  // 30 盒 at 5.00 bought in by the clinic's pharmacy.
  const supplier = one("SELECT id FROM docs WHERE kind = 'provider' ORDER BY id LIMIT 1")
  const code = await call(admin, clinic, 'GET', '/goods-api/v1/code/get?type=CG')
  const order = await call(admin, clinic, 'POST', '/goods-api/v1/purchase/order/submit', {
    purchaseOrderCode: code,
    merchantStoreId: clinic.id,
    pharmacyWarehouseType: 1,
    pharmacyWarehouseId: clinicPharmacy,
    supplierId: supplier,
    buyer: '林志远',
    productList: [{ projectId: goodsOf(clinic), purchaseUnit: '盒', num: 30, purchasePrice: 5 }],
  })
  await call(admin, clinic, 'POST', '/goods-api/v1/purchase/order/audit', { id: order.id, status: 2 })
  const stored = await call(admin, clinic, 'GET', `/goods-api/v1/purchase/order/${order.id}`)
  await call(admin, clinic, 'POST', '/goods-api/v1/stock/in/save', {
    id: order.id,
    pharmacyWarehouseType: 1,
    type: 1001,
    productList: stored.productList.map((l) => ({
      id: l.id,
      projectId: l.projectId,
      stockInUnit: '盒',
      stockInNum: 30,
      purchasePrice: 5,
      retailPrice: 8,
      splitPrice: 0.8,
      batchNo: `TR${SUFFIX}`,
      startTime: '2025-06-01',
      endTime: '2028-05-31',
      checkResult: 1,
      traceCodeList: CODES,
    })),
  })
  batch = one(`SELECT id FROM inventory_batch WHERE batch_no = 'TR${SUFFIX}' AND store_id = ${clinic.id}`)
})

const quantity = (id) => one(`SELECT quantity FROM inventory_batch WHERE id = ${id}`)
const locked = (id) => one(`SELECT locked FROM inventory_batch WHERE id = ${id}`)
const dialog = (page, title) =>
  page.locator('.el-dialog').filter({ has: page.locator('.pub_dialog-title', { hasText: title }) })

/** The list page as admin working in `store`. */
async function openList(page, store) {
  await openInStore(page, admin, store, PAGE)
  await page.locator('.transfer-list__table').waitFor()
}

/** A new mode-1 order asked by the drugstore's 零售药房 from the clinic's 门诊西药房: its editor. */
async function startInbound(page) {
  await openList(page, drugstore)
  await page.locator('.transfer-list__add').click()
  const starter = dialog(page, '药房调拨')
  await choose(page, starter.locator('.starter-mode'), '调拨入库')
  await choose(page, starter.locator('.starter-out-institution'), '安康仁心诊所')
  await choose(page, starter.locator('.starter-out-store'), '门诊西药房')
  await choose(page, starter.locator('.starter-in-store'), '零售药房')
  await starter.locator('.pub_dialog-ok').click()
  return dialog(page, '调拨入库')
}

const rowOf = (page, code) => page.locator('.transfer-list__table .el-table__row', { hasText: code }).first()

test('a mode-1 transfer asked by the receiver is shipped by the sender and booked in as a new batch', async (t) => {
  await withPage(t, async (page) => {
    const before = quantity(batch)
    const editor = await startInbound(page)
    await editor.locator('.transfer-code').filter({ hasText: /^DB/ }).waitFor()
    const transferCode = (await editor.locator('.transfer-code').textContent()).trim()
    await editor.locator('.drug-search input').fill(DRUG)
    await page
      .locator('.el-table__row:visible', { hasText: `TR${SUFFIX}` })
      .first()
      .click()
    const line = editor.locator('.transfer-lines .el-table__row').first()
    await line.locator('.count-max input').fill('1')
    await line.locator('.count-num input').fill('2')
    await line.locator('.count-min input').fill('3')
    await line.locator('.count-min input').blur()
    // 1 × 20 × 5 + 2 × 5 + 3 × 0.50
    await editor.locator('.transfer-total', { hasText: '111.50' }).waitFor()

    // 1 箱 2 盒 3 片 are 20 + 2 + 1 packages: 23 codes at most.
    await line.locator('.line-trace').click()
    const codes = CODES
    const trace = page.locator('.trace-modal').last()
    for (const c of codes) {
      await trace.locator('textarea').fill(c)
      await trace.locator('textarea').press('Enter')
    }
    await trace.locator('textarea').fill(`9${SUFFIX}${'0'.repeat(13)}`)
    await trace.locator('textarea').press('Enter')
    await page
      .locator('.el-dialog', { has: page.locator('.trace-modal') })
      .last()
      .locator('.pub_dialog-ok')
      .click()

    await editor.locator('.pub_dialog-bak', { hasText: '提交' }).click()
    await shown(page, '提交成功')
    await rowOf(page, transferCode).locator('.transfer-status', { hasText: '待确认' }).waitFor()
    const id = one(`SELECT id FROM transfer_order WHERE code = '${transferCode}'`)
    assert.equal(
      one(
        `SELECT count(*) FROM transfer_trace_code c JOIN transfer_line l ON l.id = c.line_id WHERE l.order_id = ${id}`,
      ),
      23,
    )
    // The receiver only waits: no stock-out button of its own.
    assert.equal(await rowOf(page, transferCode).locator('.transfer-action-stockOut').count(), 0)

    await openList(page, clinic)
    await rowOf(page, transferCode).locator('.transfer-action-stockOut').click()
    const confirm = dialog(page, `调入药房：${transferCode}`)
    await confirm.locator('.pub_dialog-ok', { hasText: '确认出库' }).click()
    await shown(page, '出库成功')
    assert.equal(quantity(batch), before - 223_000)

    await openList(page, drugstore)
    await rowOf(page, transferCode).locator('.transfer-action-stockIn').click()
    await dialog(page, `调入药房：${transferCode}`).locator('.pub_dialog-ok', { hasText: '确认入库' }).click()
    await shown(page, '入库成功')
    await rowOf(page, transferCode).locator('.transfer-status', { hasText: '已完成' }).waitFor()
    const received = one(`SELECT in_batch_id FROM transfer_line WHERE order_id = ${id}`)
    assert.equal(
      sql(
        `SELECT b.batch_no || ' ' || b.quantity || ' ' || b.purchase_price || ' ' || b.store_id FROM inventory_batch b WHERE b.id = ${received}`,
      ),
      `TR${SUFFIX} 223000 50000 ${drugstore.id}`,
    )
    assert.equal(one(`SELECT count(*) FROM inventory_trace_code WHERE batch_id = ${received}`), 23)

    await rowOf(page, transferCode).locator('.transfer-action-detail').click()
    const detail = dialog(page, '调拨详情')
    await detail.locator('.detail-in-code', { hasText: /^RK/ }).waitFor()
  })
})

test('a sent mode-2 transfer locks its stock until the receiver rejects it; a third institution cannot confirm it', async (t) => {
  await withPage(t, async (page) => {
    const code = await call(admin, clinic, 'GET', '/goods-api/v1/code/get?type=DB')
    const sent = await call(admin, clinic, 'POST', '/goods-api/v1/transfer/out/confirm', {
      transferCode: code,
      transferMode: 2,
      type: 1,
      transferOutStoreId: clinic.id,
      transferOutPharmacyWarehouseId: clinicPharmacy,
      transferInStoreId: drugstore.id,
      pharmacyWarehouseType: 1,
      transferInPharmacyWarehouseId: drugstorePharmacy,
      projectList: [{ inventoryId: batch, num: 2 }],
    })
    assert.equal(sent.status, 2)
    assert.equal(locked(batch), 20_000)

    // A nurse of the hospital works for neither institution of the order.
    const nurse = await login('lixm')
    const refused = await answer(nurse, hospital, 'POST', '/goods-api/v1/transfer/stock/in', { id: sent.id })
    assert.notEqual(refused.code, 200)
    assert.equal(locked(batch), 20_000)

    await openList(page, drugstore)
    await rowOf(page, code).locator('.transfer-action-stockIn').click()
    const confirm = dialog(page, `调出药房：${code}`)
    await confirm.locator('.pub_dialog-bak', { hasText: '驳回' }).click()
    await page.locator('.el-message-box__btns .el-button--primary').click()
    await shown(page, '驳回成功')
    await rowOf(page, code).locator('.transfer-status', { hasText: '已驳回' }).waitFor()
    assert.equal(locked(batch), 0)
  })
})

test('a failed stock search of the editor leaves no login token in the console', async (t) => {
  await withPage(t, async (page) => {
    await recordConsole(page)
    await page.route('**/goods-api/v1/pharmacy/inventory/search**', (route) =>
      route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"boom"}' }),
    )
    const editor = await startInbound(page)
    await editor.locator('.transfer-code').filter({ hasText: /^DB/ }).waitFor()
    // Typing searches; the failed search is logged.
    await editor.locator('.drug-search input').fill(DRUG)
    await page.waitForFunction(() => (window.__consoleLines ?? []).some((l) => l.includes('[allot]')))
    const lines = await consoleLines(page)
    const failures = lines.filter((l) => l.includes('[allot]'))
    assert.ok(
      failures.every((l) => l.includes('/goods-api/v1/pharmacy/inventory/search')),
      failures.join('\n'),
    )
    const leaking = lines.filter((l) => l.includes(admin.token) || /Bearer/i.test(l))
    assert.deepEqual(leaking, [])
  })
})
