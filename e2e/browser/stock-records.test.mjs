// The stock record pages against the real business server: a purchase order of the clinic's
// pharmacy is booked through the API the way the acceptance dialog books it (a package code typed in
// on each line), then its stock-in record is searched by number, opened with its trace
// codes and printed to PDF; the record list follows a link's orderNo until 重置; a failed print
// load leaves nothing to print.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { login, withPage } from './lib.mjs'
import { adminPage, api, okAnswer, sql } from './login-helpers.mjs'
import { printedFrame, sheetPdfText, squash } from './printed.mjs'

const policyProblems = (problems) => problems.filter((p) => /Content Security Policy/i.test(p))

// Exact sums of two-decimal amounts, in fen.
const fen = (v) => Math.round(Number(v) * 100)
const yuan = (f) => (f / 100).toFixed(2)

let admin
let booked // { stockInCode, linkCode, codes: first line's trace codes, purchaseTotal, retailTotal }

/** Books the clinic pharmacy's approved order of bill SO880004 as the acceptance dialog would. */
async function bookClinicOrder(user) {
  const page = okAnswer(
    await api(
      user,
      'GET',
      '/goods-api/v1/purchase/order/page?pharmacyWarehouseType=1&pageNum=1&pageSize=100',
    ),
  )
  const row = page.list.find((o) => o.billCode === 'SO880004')
  assert.ok(row, 'seeded order SO880004 missing')
  const order = okAnswer(await api(user, 'GET', `/goods-api/v1/purchase/order/${row.id}`))
  // One package code typed in per line, as for a delivery whose bill brought no codes.
  const codesOf = {}
  for (const [i, line] of order.productList.entries()) {
    codesOf[line.id] = [`86${String(Date.now()).padStart(16, '0')}${String(i).padStart(2, '0')}`]
    const saved = okAnswer(
      await api(user, 'POST', '/goods-api/v1/codeTrust/purchase/trace/manual/save', {
        purchaseOrderDetailsId: line.id,
        traceCodeList: codesOf[line.id],
        batchNo: line.batchNo ?? '',
        produceDate: line.startTime ?? '',
        validEndDate: line.endTime ?? '',
      }),
    )
    assert.equal(saved.savedCount, 1, JSON.stringify(saved.failReasons))
  }
  const productList = order.productList.map((line, i) => ({
    ...line,
    projectId: line.projectId,
    stockInUnit: line.unit,
    stockInNum: line.num,
    retailPrice: line.retailPrice ?? line.purchasePrice,
    splitPrice: line.splitPrice ?? line.retailPrice,
    batchNo: line.batchNo || `E2E${i + 1}`,
    startTime: line.startTime || '2026-01-05',
    endTime: line.endTime || '2028-01-04',
  }))
  const saved = okAnswer(
    await api(user, 'POST', '/goods-api/v1/stock/in/save', {
      id: order.id,
      pharmacyWarehouseType: 1,
      type: 1001,
      invoiceNo: 'SH-E2E-01',
      productList,
    }),
  )
  const detail = okAnswer(await api(user, 'GET', `/goods-api/v1/stock/in/detail?id=${saved.id}&condition=`))
  const lines = detail.productList ?? []
  return {
    id: saved.id,
    stockInCode: saved.stockInCode,
    linkCode: detail.linkCode,
    codes: codesOf[order.productList[0].id],
    lineCount: lines.length,
    purchaseTotal: yuan(lines.reduce((s, l) => s + fen(l.purchasePriceTotal), 0)),
    retailTotal: yuan(lines.reduce((s, l) => s + fen(l.retailPriceTotal), 0)),
  }
}

before(async () => {
  admin = await login()
  booked = await bookClinicOrder(admin)
})

const isStockInList = (r) => new URL(r.url()).pathname === '/goods-api/v1/stock/in/page'
const paramsOf = (r) => new URL(r.url()).searchParams

const rowOf = (page, code) =>
  page.locator('.stock-record__table .el-table__body-wrapper tr', { hasText: code })

test('a stock-in record is found by its number, shows its trace codes and prints its sheet with the totals', async (t) => {
  const work = await mkdtemp(join(tmpdir(), 'torvanel-lw2-print-'))
  t.after(() => rm(work, { recursive: true, force: true }))
  await withPage(t, async (page, problems) => {
    await adminPage(page, '/pharmacy-m/warehousing/record')
    await page.locator('.stock-record__table').waitFor()
    await page.locator('.filter-stockInCode input').fill(booked.stockInCode)
    const searched = page.waitForRequest(isStockInList)
    await page.locator('.stock-record__search').click()
    const last = paramsOf(await searched)
    await page.waitForFunction(
      (code) =>
        document.querySelectorAll('.stock-record__table .el-table__body-wrapper tr').length === 1 &&
        document
          .querySelector('.stock-record__table .el-table__body-wrapper tr')
          ?.textContent?.includes(code),
      booked.stockInCode,
    )
    assert.equal(last.get('stockInCode'), booked.stockInCode)
    assert.equal(last.get('pharmacyWarehouseType'), '1')
    assert.equal(last.get('pageNum'), '1')
    const row = rowOf(page, booked.stockInCode)
    assert.match(
      squash(await row.textContent()),
      new RegExp(`采购入库.*${booked.linkCode}.*${booked.purchaseTotal}`),
    )

    // The detail of a purchase stock-in offers the codes on every line; they are the scanned ones.
    await row.locator('.stock-record__detail').click()
    const detail = page.locator('.stock-in-detail')
    await detail.locator('.document-detail__table .el-table__body-wrapper tr').first().waitFor()
    assert.equal(await detail.locator('.document-detail__trace:visible').count(), booked.lineCount)
    assert.match(
      squash(await detail.textContent()),
      new RegExp(`品种:${booked.lineCount}.*合计金额：${booked.purchaseTotal}`),
    )
    await detail.locator('.document-detail__trace:visible').first().click()
    const codes = page.locator('.el-dialog', { hasText: '追溯码详情' })
    await codes.getByText(booked.codes[0]).waitFor()
    await codes.getByRole('button', { name: '关闭' }).click()
    await codes.waitFor({ state: 'hidden' })
    await detail.locator('.pub_dialog-close').click()
    await detail.waitFor({ state: 'hidden' })

    // The sheet as printed: the institution's name, the numbers and both totals.
    await row.locator('.stock-record__print').click()
    const preview = page.locator('.document-print')
    await preview.locator('#stock-in-sheet').waitFor()
    assert.equal(await preview.locator('.document-print__print').isEnabled(), true)
    // Checked before printing: the print directive writes the sheet's styles into its frame as an
    // inline style element, which the page's policy reports (a matter of the directive, not the page).
    assert.deepEqual(policyProblems(problems), [])
    const html = await printedFrame(page, () => preview.locator('.document-print__print').click())
    assert.match(html, /id="stock-in-sheet"/)
    const text = await sheetPdfText(page, html, join(work, 'stock-in.pdf'))
    for (const want of [
      '安康仁心诊所采购入库单',
      `票据号码：${booked.stockInCode}`,
      `总合计：记录数${booked.lineCount}条${booked.purchaseTotal}`,
      // pdftotext reads the retail columns as a block of their own, so the retail total stands apart.
      booked.retailTotal,
      '随货单号：SH-E2E-01',
      '验收人：',
    ])
      assert.ok(text.includes(squash(want)), `missing "${want}" in ${text}`)
  })
})

test('a link with orderNo sends receiptNo with every list request until 重置', async (t) => {
  await withPage(t, async (page) => {
    const first = page.waitForRequest(isStockInList)
    await adminPage(page, `/pharmacy-m/warehousing/record?orderNo=${booked.linkCode}`)
    assert.equal(paramsOf(await first).get('receiptNo'), booked.linkCode)
    await rowOf(page, booked.stockInCode).waitFor()
    const searched = page.waitForRequest(isStockInList)
    await page.locator('.stock-record__search').click()
    assert.equal(paramsOf(await searched).get('receiptNo'), booked.linkCode)
    const reset = page.waitForRequest(isStockInList)
    await page.locator('.stock-record__reset').click()
    assert.equal(paramsOf(await reset).get('receiptNo'), null)
  })
})

test('the warehouse page shows orderNo in its 入库单编号 box and lists warehouses as stores', async (t) => {
  await withPage(t, async (page) => {
    const first = page.waitForRequest(isStockInList)
    await adminPage(page, '/storage-m/warehousing/record?orderNo=RK1')
    const q = paramsOf(await first)
    assert.equal(q.get('stockInCode'), 'RK1')
    assert.equal(q.get('receiptNo'), null)
    assert.equal(q.get('pharmacyWarehouseType'), '2')
    assert.equal(await page.locator('.filter-stockInCode input').inputValue(), 'RK1')
    const warehouses = okAnswer(
      await api(admin, 'GET', '/goods-api/v1/warehouse/page?pageNum=1&pageSize=100'),
    )
    const pharmacies = okAnswer(await api(admin, 'GET', '/goods-api/v1/pharmacy/page?pageNum=1&pageSize=100'))
    await page.locator('.filter-store').click()
    const options = page.locator('.el-select-dropdown__item:visible')
    await options.first().waitFor()
    const names = (await options.allTextContents()).map((n) => n.trim())
    assert.deepEqual(names.sort(), warehouses.list.map((w) => w.warehouseName).sort())
    for (const p of pharmacies.list)
      assert.ok(!names.includes(p.pharmacyName), `lists pharmacy ${p.pharmacyName}`)
  })
})

test('a failed print load leaves 打印 disabled with the error, never the sheet shown before', async (t) => {
  await withPage(t, async (page) => {
    await adminPage(page, '/pharmacy-m/warehousing/record')
    const row = rowOf(page, booked.stockInCode)
    await row.waitFor()
    const preview = page.locator('.document-print')
    await row.locator('.stock-record__print').click()
    await preview.locator('#stock-in-sheet').waitFor()
    await preview.locator('.pub_dialog-close').click()
    await preview.waitFor({ state: 'hidden' })

    await page.route('**/goods-api/v1/stock/in/detail**', (route) =>
      route.fulfill({
        contentType: 'application/json',
        body: JSON.stringify({ code: 500, message: '单据加载失败' }),
      }),
    )
    await row.locator('.stock-record__print').click()
    await preview.locator('.document-print__error', { hasText: '单据加载失败' }).waitFor()
    assert.equal(await preview.locator('#stock-in-sheet').count(), 0)
    assert.equal(await preview.locator('.document-print__print').isDisabled(), true)
  })
})

/**
 * Files a stock-out of the booked document's first line in the server's database, the way its
 * writer stores one: no screen writes stock-outs yet (returns, transfers and stocktakes come
 * later). The record pages only read documents, so no batch movement is needed.
 */
function fileStockOut(stockInCode, code) {
  const from = `(SELECT id FROM stock_document WHERE code = '${stockInCode}')`
  sql(`
    INSERT INTO stock_document (direction, code, type, merchant_id, store_id, holder_type, holder_id, holder_name,
      supplier_id, supplier_name, link_code, invoice_no, remark, user_id, user_name, purchase_total, retail_total,
      line_count, created_at, audited_at)
    SELECT 'out', '${code}', '2001', d.merchant_id, d.store_id, d.holder_type, d.holder_id, d.holder_name,
      d.supplier_id, d.supplier_name, 'THE2E0001', 'SH-E2E-02', '破损退回', d.user_id, d.user_name,
      l.purchase_total, l.retail_total, 1, d.created_at, d.audited_at
    FROM stock_document d JOIN stock_document_line l ON l.document_id = d.id AND l.line_no = 1
    WHERE d.id = ${from};
    INSERT INTO stock_document_line (document_id, line_no, batch_id, goods_id, source_id, unit, quantity,
      purchase_price, retail_price, split_price, purchase_total, retail_total, batch_no, production_date,
      expiry_date, project_code, project_name, project_type, spec, approval, enterprise)
    SELECT (SELECT id FROM stock_document WHERE code = '${code}'), 1, batch_id, goods_id, source_id, unit, quantity,
      purchase_price, retail_price, split_price, purchase_total, retail_total, batch_no, production_date,
      expiry_date, project_code, project_name, project_type, spec, approval, enterprise
    FROM stock_document_line WHERE document_id = ${from} AND line_no = 1;`)
}

test('a stock-out record is listed, opened with its line and previewed as its sheet', async (t) => {
  const code = 'CKE2E0001'
  fileStockOut(booked.stockInCode, code)
  const out = okAnswer(
    await api(admin, 'GET', `/goods-api/v1/stock/out/page?stockOutCode=${code}&pageNum=1&pageSize=20`),
  )
  assert.equal(out.total, 1)
  const doc = okAnswer(
    await api(admin, 'GET', `/goods-api/v1/stock/out/detail?id=${out.list[0].id}&condition=`),
  )
  const line = doc.projectList[0]
  const total = yuan(fen(line.totalPrice))
  await withPage(t, async (page) => {
    await adminPage(page, '/pharmacy-m/outBound/record')
    const row = rowOf(page, code)
    await row.waitFor()
    assert.match(squash(await row.textContent()), new RegExp(`采购退货出库THE2E0001.*${total}1个`))

    await row.locator('.stock-record__detail').click()
    const detail = page.locator('.stock-out-detail')
    const lineRow = detail.locator('.document-detail__table .el-table__body-wrapper tr').first()
    await lineRow.waitFor()
    const lineText = squash(await lineRow.textContent())
    for (const want of [line.projectName, line.numStr, `${total}`, line.batchNo])
      assert.ok(lineText.includes(squash(want)), `missing "${want}" in ${lineText}`)
    assert.match(
      squash(await detail.textContent()),
      new RegExp(`出库方式：采购退货出库.*备注：破损退回.*品种:1合计金额：${total}`),
    )
    // A western medicine line offers its codes.
    assert.equal(await detail.locator('.document-detail__trace:visible').count(), 1)
    await detail.locator('.pub_dialog-close').click()
    await detail.waitFor({ state: 'hidden' })

    // The sheet reads the stock-out's projectList as its lines.
    await row.locator('.stock-record__print').click()
    const sheet = page.locator('#stock-out-sheet')
    await sheet.waitFor()
    const text = squash(await sheet.textContent())
    for (const want of [
      `票据号码：${code}`,
      line.projectName,
      `总合计：记录数1条${total}`,
      '随货单号：SH-E2E-02',
    ])
      assert.ok(text.includes(squash(want)), `missing "${want}" in ${text}`)
  })
})
