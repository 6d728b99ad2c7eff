// The purchase pages against the real business server, on an order this file creates for a drug
// record of its own (10 片 a 盒): submitted, rejected with a reason, changed, approved, accepted
// through the acceptance dialog (40 盒 at 12.5: 400 片 in stock, 500.00 to pay), paid 200 then 300,
// and 2 盒 returned with their trace codes (380 片 left, the codes 已退货, "(有退货)" on the list).
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { login, typeDate, withPage, shown } from './lib.mjs'
import { adminPage, api, okAnswer, sql } from './login-helpers.mjs'

const ORDERS = '/goods-api/v1/purchase/order'
const stamp = String(Date.now())
// Two package codes of the delivery, typed in at the acceptance.
const codes = [`87${stamp.padStart(16, '0')}01`, `87${stamp.padStart(16, '0')}02`]

let admin
let order // { id, code, form }
let drugName
let drug

const call = async (method, path, body) => okAnswer(await api(admin, method, path, body))

/** A drug record of this run: a seeded western record of the institution, renamed, 10 片 a 盒. */
async function ownDrug() {
  const page = await call('GET', '/goods-api/v1/goods/page?pageNum=1&pageSize=100')
  const seed = page.list.find(
    (g) => g.unit === '盒' && g.minUnit === '片' && g.projectType === 'WESTERN_MEDICINE' && g.status !== 0,
  )
  assert.ok(seed, 'a western drug sold by the 盒 of 片')
  const record = await call('GET', `/goods-api/v1/goods/detail?id=${seed.id}`)
  drugName = `退货测试片${stamp}`
  const copy = { ...record, projectName: drugName, productName: drugName, minConversion: 10, split: 0 }
  for (const field of ['id', 'projectCode', 'barcode', 'chsCode', 'chsName', 'codeTrustCode'])
    delete copy[field]
  await call('POST', '/goods-api/v1/goods/save', copy)
  const found = await call(
    'GET',
    `/goods-api/v1/goods/page?condition=${encodeURIComponent(drugName)}&pageNum=1&pageSize=5`,
  )
  assert.equal(found.list.length, 1, 'the new record is found by its name')
  return found.list[0]
}

/** The editor's form of the order: one line of the drug by the 盒. */
async function orderForm(drug, num) {
  const pharmacies = await call('GET', '/goods-api/v1/pharmacy/page?pageNum=1&pageSize=100')
  const pharmacy = pharmacies.list.find((p) => String(p.category) === '1')
  const suppliers = await call('GET', '/merchant-api/v1/provider/page?pageNum=1&pageSize=100')
  return {
    pharmacyWarehouseType: 1,
    pharmacyWarehouseId: pharmacy.id,
    supplierId: suppliers.list[0].id,
    buyer: '林志远',
    remark: '退货流程',
    productList: [{ projectId: drug.id, purchaseUnit: '盒', num, purchasePrice: '12.5' }],
  }
}

// The pieces of the order's line in stock (thousandths of 片).
const linePieces = (lineId) =>
  Number(
    sql(
      `SELECT b.quantity FROM inventory_batch b JOIN stock_document_line dl ON dl.batch_id = b.id ` +
        `WHERE dl.source_id = ${Number(lineId)} ORDER BY dl.id LIMIT 1`,
    ),
  ) / 1000

before(async () => {
  admin = await login('admin')
  drug = await ownDrug()
  const code = await call('GET', '/goods-api/v1/code/get?type=CG')
  const form = await orderForm(drug, 30)
  const saved = await call('POST', `${ORDERS}/save`, { ...form, purchaseOrderCode: code })
  await call('POST', `${ORDERS}/submit`, { id: saved.id })
  order = { id: saved.id, code, form }
})

const titled = (page, title) =>
  page
    .locator('.el-dialog')
    .filter({ has: page.locator('.pub_dialog-title', { hasText: new RegExp(`^${title}$`) }) })
const row = (page) => page.locator('.purchase-list__table .el-table__body-wrapper .el-table__row').first()

async function openList(page) {
  await adminPage(page, `/pharmacy-m/warehousing/purchase?orderNo=${order.code}`)
  await row(page).getByText(order.code).waitFor()
}

async function audit(page, decision, reason) {
  await row(page).locator('.purchase-list__audit').click()
  const dialog = titled(page, '审核采购单')
  await dialog.getByText(decision, { exact: true }).click()
  if (reason !== undefined) {
    await dialog.locator('.pub_dialog-ok').click()
    await dialog.getByText('请填写审核原因').waitFor()
    await dialog.locator('textarea').fill(reason)
  }
  await dialog.locator('.pub_dialog-ok').click()
  await shown(page, '审核成功')
  await dialog.waitFor({ state: 'hidden' })
}

async function pay(page, amount, { over } = {}) {
  await row(page).locator('.purchase-list__pay').click()
  const dialog = titled(page, '付款')
  const box = dialog.locator('.purchase-payment__amount input')
  if (over) {
    await box.fill(over)
    await box.blur()
    await shown(page, '付款金额不能超过待付采购金额')
    assert.equal(await box.inputValue(), '500')
  }
  await box.fill(amount)
  await dialog.locator('.purchase-payment__type').click()
  await page.locator('.el-select-dropdown__item', { hasText: '线下支付' }).click()
  await dialog.locator('.purchase-payment__payee input').fill('华东医药财务')
  await dialog.locator('.pub_dialog-ok').click()
  await shown(page, '付款成功')
  await dialog.waitFor({ state: 'hidden' })
}

test('a pharmacy order from submission to its return', async (t) => {
  await withPage(t, async (page, problems) => {
    await openList(page)
    const actions = async () =>
      (await row(page).locator('.el-table__cell').last().locator('button').allInnerTexts()).map((s) =>
        s.trim(),
      )
    assert.deepEqual(await actions(), ['详情', '修改', '删除', '审核'])

    // Rejected with a reason: the reason sits behind the state's warning icon.
    await audit(page, '驳回', '单价偏高')
    await row(page).getByText('驳回').waitFor()
    await row(page).locator('.order-state__rejected').hover()
    await page.locator('.el-popover', { hasText: '单价偏高' }).waitFor()
    assert.deepEqual(await actions(), ['详情', '修改', '删除'])

    // Changed (the count raised to 40) and submitted again, then approved.
    await call('POST', `${ORDERS}/update`, {
      ...order.form,
      id: order.id,
      productList: [{ ...order.form.productList[0], num: 40 }],
    })
    await call('POST', `${ORDERS}/submit`, { id: order.id })
    await page.locator('.purchase-list__search').click()
    await row(page).getByText('待审核').waitFor()
    await audit(page, '审核通过')
    await row(page).getByText('审核通过').waitFor()
    assert.deepEqual(await actions(), ['详情', '入库'])

    // Accepted: two package codes typed in, the line counted, priced and dated.
    await row(page).locator('.purchase-list__stockIn').click()
    const acceptance = titled(page, '入库验收')
    const line = acceptance.locator('.acceptance-lines .el-table__body-wrapper .el-table__row').first()
    await line.waitFor()
    await line.locator('.acceptance-lines__stock-in-num input').fill('40')
    await line.locator('.acceptance-lines__retail-price input').fill('18')
    await line.locator('.acceptance-lines__batch input').fill('TH2601')
    for (const [css, day] of [
      ['start', '2026-01-05'],
      ['end', '2028-01-04'],
    ]) {
      const input = line.locator(`.acceptance-lines__${css} input`)
      await input.fill(day)
      await input.press('Enter')
    }
    await line.locator('.acceptance-lines__trace').click()
    const scan = titled(page, '扫追溯码入库')
    const box = scan.getByPlaceholder('扫描/输入药品追溯码，回车添加')
    for (const c of codes) {
      await box.fill(c)
      await box.press('Enter')
    }
    await scan.locator('.pub_dialog-ok').click()
    await page
      .locator('.el-message-box', { hasText: '扫码已完成，确定保存吗？' })
      .getByRole('button', { name: '确定' })
      .click()
    await scan.waitFor({ state: 'hidden' })
    await acceptance.locator('.pub_dialog-ok').click()
    await shown(page, '保存成功')
    await acceptance.waitFor({ state: 'hidden' })
    await row(page).getByText('已入库').waitFor()
    const booked = await call('GET', `${ORDERS}/${order.id}`)
    const lineId = booked.productList[0].id
    assert.equal(Number(booked.totalPrice), 500)
    assert.equal(linePieces(lineId), 400, '40 盒 of 10 片')
    assert.deepEqual(await actions(), ['详情', '退货', '付款'])

    // Paid 200 (an amount above what is due is put back to it), then the server refuses 301 of the
    // 300 left, then 300 settles the order.
    await pay(page, '200', { over: '600' })
    const refused = await api(admin, 'POST', `${ORDERS}/payment/save`, {
      purchaseOrderId: order.id,
      paymentPrice: '301',
      paymentType: '4',
      payee: '华东医药财务',
    })
    assert.equal(refused.code === 200, false)
    assert.equal(refused.message, '付款金额不能超过待付采购金额')
    await pay(page, '300')
    await row(page).getByText('已付款').waitFor()
    assert.deepEqual(await actions(), ['详情', '退货'])

    // 2 盒 returned: their amount follows the count, the codes must go with them.
    await row(page).locator('.purchase-list__return').click()
    const back = titled(page, '新增退货单')
    await back.getByText(/退货单编号：TH/).waitFor()
    const time = back.locator('.purchase-return__time input')
    await typeDate(time, '2026-12-16 10:00:00')
    const returnLine = back.locator('.purchase-return__lines .el-table__body-wrapper .el-table__row').first()
    await returnLine.locator('.purchase-return__num input').fill('2')
    assert.equal(await returnLine.locator('.purchase-return__price input').inputValue(), '25.00')
    await back.locator('.pub_dialog-ok').click()
    await shown(page, '第1行药品已录入追溯码，请录入本次退货追溯码')
    await returnLine.locator('.purchase-return__trace').click()
    const entry = page
      .locator('.el-dialog')
      .filter({ has: page.getByPlaceholder('请扫描/输入药品追溯码', { exact: true }) })
    const codeBox = entry.getByPlaceholder('请扫描/输入药品追溯码', { exact: true })
    for (const c of codes) {
      await codeBox.fill(c)
      await codeBox.press('Enter')
    }
    await entry.getByText('共 2 条').waitFor()
    await entry.locator('.pub_dialog-ok').click()
    await entry.waitFor({ state: 'hidden' })
    await back.locator('.pub_dialog-ok').click()
    await shown(page, '退货成功')
    await back.waitFor({ state: 'hidden' })
    await row(page).getByText('(有退货)').waitFor()
    assert.equal(linePieces(lineId), 380, '2 盒 went back')
    const traced = await call(
      'GET',
      `/goods-api/v1/codeTrust/purchase/trace/list?purchaseOrderDetailsId=${lineId}`,
    )
    assert.deepEqual(
      traced.traceCodeList.filter((c) => codes.includes(c.traceCode)).map((c) => c.statusName),
      ['已退货', '已退货'],
    )

    // The detail lists both payments; the return list finds the return by the order's number.
    await row(page).locator('.purchase-list__detail').click()
    const detail = titled(page, '采购单详情')
    await detail.locator('.purchase-detail__payments .el-table__row').nth(1).waitFor()
    await detail.getByText('共1个（￥500.00）').waitFor()
    await detail.locator('.pub_dialog-close').click()

    await adminPage(page, '/pharmacy-m/warehousing/purchase-return')
    await page.locator('.filter-order-code input').fill(order.code)
    await page.locator('.purchase-return-list__search').click()
    const returned = page.locator('.purchase-return-list__table .el-table__body-wrapper .el-table__row')
    await returned.first().getByText(order.code).waitFor()
    assert.equal(await returned.count(), 1)
    await returned.first().locator('.purchase-return-list__detail').click()
    await titled(page, '退货详情').getByText('退货共1件（￥25元）').waitFor()
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})

// The warehouse twin: a booked order's return is dated by the day and goes back without codes; the
// payment dialog reads what is due from paymentPriceNow.
test('a warehouse order returned by the day, without codes', async (t) => {
  const warehouses = await call('GET', '/goods-api/v1/warehouse/page?pageNum=1&pageSize=100')
  const warehouse = warehouses.list.find((w) => String(w.warehouseType) === '1')
  assert.ok(warehouse, 'a western warehouse')
  const code = await call('GET', '/goods-api/v1/code/get?type=CG')
  const saved = await call('POST', `${ORDERS}/save`, {
    ...order.form,
    pharmacyWarehouseType: 2,
    pharmacyWarehouseId: warehouse.id,
    purchaseOrderCode: code,
    productList: [{ ...order.form.productList[0], num: 10 }],
  })
  await call('POST', `${ORDERS}/submit`, { id: saved.id })
  await call('POST', `${ORDERS}/audit`, { id: saved.id, status: 2 })
  const approved = await call('GET', `${ORDERS}/${saved.id}`)
  const line = approved.productList[0]
  await call('POST', '/goods-api/v1/stock/in/save', {
    id: saved.id,
    pharmacyWarehouseType: 2,
    type: 1001,
    productList: [
      {
        ...line,
        stockInUnit: line.purchaseUnit,
        stockInNum: line.num,
        retailPrice: '18',
        batchNo: 'TH2602',
        startTime: '2026-01-05',
        endTime: '2028-01-04',
      },
    ],
  })
  assert.equal(linePieces(line.id), 100)

  await withPage(t, async (page) => {
    await adminPage(page, `/storage-m/warehousing/purchase?orderNo=${code}`)
    await row(page).getByText(code).waitFor()
    assert.equal(await page.getByText('码上放心单据号').count(), 0)

    await row(page).locator('.purchase-list__pay').click()
    const pay = titled(page, '付款')
    await pay.getByText('待付金额：￥125').waitFor()
    await pay.locator('.pub_dialog-close').click()
    await pay.waitFor({ state: 'hidden' })

    await row(page).locator('.purchase-list__return').click()
    const back = titled(page, '新增退货单')
    await back.getByText(/退货单编号：TH/).waitFor()
    const time = back.locator('.purchase-return__time input')
    await typeDate(time, '2026-12-16')
    const returnLine = back.locator('.purchase-return__lines .el-table__body-wrapper .el-table__row').first()
    assert.equal(await back.locator('.purchase-return__trace').count(), 0)
    await returnLine.locator('.purchase-return__num input').fill('12')
    await shown(page, '退货数量不能大于可退数量')
    await returnLine.locator('.purchase-return__num input').fill('3')
    assert.equal(await returnLine.locator('.purchase-return__price input').inputValue(), '37.50')
    await back.locator('.pub_dialog-ok').click()
    await shown(page, '退货成功')
    await row(page).getByText('(有退货)').waitFor()
    assert.equal(linePieces(line.id), 70)
    const returned = await call(
      'GET',
      `/goods-api/v1/purchase/return/page?pharmacyWarehouseType=2&purchaseOrderCode=${code}&pageNum=1&pageSize=5`,
    )
    assert.equal(returned.list[0].returnTime.slice(0, 10), '2026-12-16')
  })
})
