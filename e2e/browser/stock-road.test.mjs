// The stock road of one drug in one go, against the real business server: the clinic's 门诊西药房
// buys 40 盒 (10 片 a 盒) at 12.50 and accepts them with two package codes, pays 200 then 300 and
// sends 2 盒 back with those codes; the drugstore asks for 5 盒 3 片 (66.25) and the clinic ships
// them; the clinic counts 32盒8片 (a 盘盈 of 1 片, 1.25), the drugstore 5盒1片 (a 盘亏 of 2 片,
// 2.50). At the end each batch's quantity is the sum of its movements, and the record pages of both
// institutions list each document with its type and amount. The drug records are this run's own,
// so no seeded row changes.
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { login, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'

const SUFFIX = String(Date.now()).slice(-7)
const DRUG = `流转测试片${SUFFIX}`
const BATCH_NO = `SR${SUFFIX}`
const CODES = [`88${SUFFIX.padStart(16, '0')}01`, `88${SUFFIX.padStart(16, '0')}02`]

let admin, clinic, drugstore

/** A call as admin working in `store`; answers the result of a 200 envelope. */
const call = (store, method, path, body) => storeCall(admin, store, method, path, body)

const one = (query) => Number(sql(query))
const pharmacyOf = (store, name) =>
  one(
    `SELECT id FROM docs WHERE kind = 'pharmacy' AND store_id = ${store.id} AND json_extract(body, '$.pharmacyName') = '${name}'`,
  )

before(async () => {
  admin = await login('admin')
  const named = (n) => admin.storeList.find((s) => s.organizationName === n)
  clinic = named('安康仁心诊所')
  drugstore = named('安康大药房（文一店）')
  assert.ok(clinic && drugstore, 'the clinic and the drugstore of the demo merchant')
})

/** Opens the record page `path` as admin working in `store`. */
async function openRecords(page, store, path) {
  await openInStore(page, admin, store, path)
  await page.locator('.stock-record__table').waitFor()
}

/** The rows' texts the open record page lists for a search by the document number `code`. */
async function rowsOf(page, direction, code) {
  const field = direction === 'in' ? 'stockInCode' : 'stockOutCode'
  await page.locator(`.filter-${field} input`).fill(code)
  await page.locator('.stock-record__search').click()
  // The table shows the answer to this search once its only row carries the number.
  await page.waitForFunction((c) => {
    const rows = document.querySelectorAll('.stock-record__table .el-table__body-wrapper tr')
    return rows.length === 1 && rows[0].textContent.includes(c)
  }, code)
  const rows = page.locator('.stock-record__table .el-table__body-wrapper tr')
  return (await rows.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim())
}

test('a drug bought, paid, partly returned, transferred and counted: batches equal their movements and the record pages list every document', async (t) => {
  const clinicPharmacy = pharmacyOf(clinic, '门诊西药房')
  const drugstorePharmacy = pharmacyOf(drugstore, '零售药房')

  // The drug in both institutions: 10 片 a 盒, 20 盒 a 箱.
  const template = await call(
    clinic,
    'GET',
    `/goods-api/v1/goods/detail?id=${one("SELECT id FROM goods WHERE project_code = 'YP1006'")}`,
  )
  const record = {
    ...template,
    projectName: DRUG,
    minConversion: 10,
    maxConversion: 20,
    approval: `国药准字S${SUFFIX}`,
  }
  for (const k of ['id', 'projectCode', 'chsCode', 'chsName', 'classAb', 'baseCode']) delete record[k]
  for (const store of [clinic, drugstore]) await call(store, 'POST', '/goods-api/v1/goods/save', record)
  const goodsId = one(`SELECT id FROM goods WHERE project_name = '${DRUG}' AND store_id = ${clinic.id}`)

  // 1. The order: 40 盒 at 12.50, written, submitted and approved.
  const orderCode = await call(clinic, 'GET', '/goods-api/v1/code/get?type=CG')
  const saved = await call(clinic, 'POST', '/goods-api/v1/purchase/order/save', {
    purchaseOrderCode: orderCode,
    pharmacyWarehouseType: 1,
    pharmacyWarehouseId: clinicPharmacy,
    supplierId: one("SELECT id FROM docs WHERE kind = 'provider' ORDER BY id LIMIT 1"),
    buyer: '林志远',
    productList: [{ projectId: goodsId, purchaseUnit: '盒', num: 40, purchasePrice: '12.5' }],
  })
  await call(clinic, 'POST', '/goods-api/v1/purchase/order/submit', { id: saved.id })
  await call(clinic, 'POST', '/goods-api/v1/purchase/order/audit', { id: saved.id, status: 2 })
  const order = await call(clinic, 'GET', `/goods-api/v1/purchase/order/${saved.id}`)
  const line = order.productList[0]

  // 2. Accepted with two package codes typed in: 400 片 in one new batch.
  const traced = await call(clinic, 'POST', '/goods-api/v1/codeTrust/purchase/trace/manual/save', {
    purchaseOrderDetailsId: line.id,
    traceCodeList: CODES,
    batchNo: BATCH_NO,
    produceDate: '2026-01-05',
    validEndDate: '2028-01-04',
  })
  assert.equal(traced.savedCount, 2, JSON.stringify(traced.failReasons))
  const stockIn = await call(clinic, 'POST', '/goods-api/v1/stock/in/save', {
    id: saved.id,
    pharmacyWarehouseType: 1,
    type: 1001,
    productList: [
      {
        id: line.id,
        projectId: goodsId,
        stockInUnit: '盒',
        stockInNum: 40,
        purchasePrice: '12.5',
        retailPrice: '18',
        splitPrice: '1.8',
        batchNo: BATCH_NO,
        startTime: '2026-01-05',
        endTime: '2028-01-04',
        checkResult: 1,
      },
    ],
  })
  const clinicBatch = one(
    `SELECT id FROM inventory_batch WHERE batch_no = '${BATCH_NO}' AND store_id = ${clinic.id}`,
  )
  const quantity = (id) => one(`SELECT quantity FROM inventory_batch WHERE id = ${id}`)
  assert.equal(quantity(clinicBatch), 400_000)

  // 3. Paid 200, then the 300 left: nothing more is due.
  for (const paymentPrice of ['200', '300'])
    await call(clinic, 'POST', '/goods-api/v1/purchase/order/payment/save', {
      purchaseOrderId: saved.id,
      paymentPrice,
      paymentType: '4',
      payee: '华东医药财务',
    })
  const listed = await call(
    clinic,
    'GET',
    `/goods-api/v1/purchase/order/page?pharmacyWarehouseType=1&purchaseOrderNo=${orderCode}&pageNum=1&pageSize=5`,
  )
  assert.equal(listed.list.length, 1)
  assert.equal(Number(listed.list[0].paymentPriceNow), 0)

  // 4. 2 盒 sent back with their two codes: 25.00, 380 片 left.
  const returned = await call(clinic, 'POST', '/goods-api/v1/purchase/return/save', {
    purchaseOrderId: saved.id,
    purchaseReturnCode: await call(clinic, 'GET', '/goods-api/v1/code/get?type=TH'),
    returnTime: '2026-12-16 10:00:00',
    projectList: [{ sourceId: line.id, returnNum: 2, traceCodeList: CODES }],
  })
  assert.equal(quantity(clinicBatch), 380_000)

  // 5. A mode-1 transfer asked by the drugstore, shipped by the clinic, booked in by the drugstore.
  const transferCode = await call(drugstore, 'GET', '/goods-api/v1/code/get?type=DB')
  const transfer = await call(drugstore, 'POST', '/goods-api/v1/transfer/submit', {
    transferCode,
    type: 1,
    transferOutStoreId: clinic.id,
    transferOutPharmacyWarehouseId: clinicPharmacy,
    transferInStoreId: drugstore.id,
    pharmacyWarehouseType: 1,
    transferInPharmacyWarehouseId: drugstorePharmacy,
    projectList: [{ inventoryId: clinicBatch, maxNum: 0, num: 5, minNum: 3 }],
  })
  await call(clinic, 'POST', '/goods-api/v1/transfer/stock/out', { id: transfer.id })
  await call(drugstore, 'POST', '/goods-api/v1/transfer/stock/in', { id: transfer.id })
  const drugstoreBatch = one(`SELECT in_batch_id FROM transfer_line WHERE order_id = ${transfer.id}`)
  assert.equal(quantity(clinicBatch), 327_000)
  assert.equal(quantity(drugstoreBatch), 53_000)

  // 6. Both stores counted and the sheets passed: the clinic finds 1 片 more, the drugstore 2 片 less.
  for (const [store, holder, batch, num, minNum] of [
    [clinic, clinicPharmacy, clinicBatch, 32, 8],
    [drugstore, drugstorePharmacy, drugstoreBatch, 5, 1],
  ]) {
    const sheet = await call(store, 'POST', '/goods-api/v1/stock/take/save', {
      pharmacyWarehouseType: 1,
      pharmacyWarehouseId: holder,
    })
    await call(store, 'POST', '/goods-api/v1/stock/take/submit', {
      id: sheet,
      projectList: [{ inventoryId: batch, num, minNum }],
    })
    await call(store, 'POST', '/goods-api/v1/stock/take/audit', { id: sheet, status: 2 })
  }
  assert.equal(quantity(clinicBatch), 328_000)
  assert.equal(quantity(drugstoreBatch), 51_000)

  // Each batch is the sum of its movements, and the current stock call reads the same count.
  const movements = (batch) =>
    sql(`SELECT kind || ' ' || quantity FROM stock_movement WHERE batch_id = ${batch} ORDER BY id`).split(
      '\n',
    )
  assert.deepEqual(movements(clinicBatch), [
    'acceptance 400000',
    'purchaseReturn -20000',
    'transferOut -53000',
    'stocktakeProfit 1000',
  ])
  assert.deepEqual(movements(drugstoreBatch), ['transferIn 53000', 'stocktakeLoss -2000'])
  for (const [store, batch] of [
    [clinic, clinicBatch],
    [drugstore, drugstoreBatch],
  ]) {
    const sum = one(`SELECT sum(quantity) FROM stock_movement WHERE batch_id = ${batch}`)
    assert.equal(sum, quantity(batch))
    assert.equal(
      one(`SELECT balance FROM stock_movement WHERE batch_id = ${batch} ORDER BY id DESC LIMIT 1`),
      sum,
    )
    const stock = await call(
      store,
      'GET',
      `/goods-api/v1/pharmacy/inventory/page?condition=${encodeURIComponent(DRUG)}&pageNum=1&pageSize=20`,
    )
    const row = stock.list.find((b) => b.inventoryId === batch)
    assert.ok(row, `batch ${batch} in the current stock of ${store.organizationName}`)
    assert.equal(Number(row.stockNum), sum / 1000)
  }

  // The documents behind the movements, by institution and direction: number, type and amount.
  const documents = (store, direction) =>
    sql(
      `SELECT DISTINCT d.code FROM stock_document d JOIN stock_document_line l ON l.document_id = d.id ` +
        `WHERE d.store_id = ${store.id} AND d.direction = '${direction}' AND l.batch_id IN (${clinicBatch}, ${drugstoreBatch}) ORDER BY d.id`,
    ).split('\n')
  const transferRead = await call(drugstore, 'GET', `/goods-api/v1/transfer/${transfer.id}`)
  const expected = {
    clinicIn: [
      [stockIn.stockInCode, '采购入库', '500.00'],
      [null, '盘盈入库', '1.25'],
    ],
    clinicOut: [
      [returned.linkCode, '采购退货出库', '25.00'],
      [transferRead.linkOutCode, '调拨出库', '66.25'],
    ],
    drugstoreIn: [[transferRead.linkInCode, '调拨入库', '66.25']],
    drugstoreOut: [[null, '盘亏出库', '2.50']],
  }
  const pages = [
    ['clinicIn', clinic, 'in', '/pharmacy-m/warehousing/record'],
    ['clinicOut', clinic, 'out', '/pharmacy-m/outBound/record'],
    ['drugstoreIn', drugstore, 'in', '/pharmacy-m/warehousing/record'],
    ['drugstoreOut', drugstore, 'out', '/pharmacy-m/outBound/record'],
  ]
  // Every movement names one of these documents, and every document moved stock.
  const moved = sql(
    `SELECT DISTINCT document_no FROM stock_movement WHERE batch_id IN (${clinicBatch}, ${drugstoreBatch}) ORDER BY document_no`,
  ).split('\n')
  const filed = pages.flatMap(([, store, direction]) => documents(store, direction)).sort()
  assert.deepEqual(moved, filed)
  await withPage(t, async (page) => {
    for (const [key, store, direction, path] of pages) {
      const codes = documents(store, direction)
      assert.equal(codes.length, expected[key].length, `${key}: ${codes}`)
      await openRecords(page, store, path)
      for (const [i, [known, type, amount]] of expected[key].entries()) {
        if (known) assert.equal(codes[i], known, `${key} document ${i + 1}`)
        const [row] = await rowsOf(page, direction, codes[i])
        assert.ok(row.includes(type) && row.includes(amount), `${key}: "${row}" shows ${type} ${amount}`)
      }
    }
  })
})
