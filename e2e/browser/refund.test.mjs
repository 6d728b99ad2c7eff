// The cashier's refund dialog against the real business server, on desk sales this test pays in
// cash itself: part of a line given back with the trace codes picked, a bill given back whole, an
// empty confirm refused, and a line the pharmacy took back opening with its quantity. Every bill here
// is the test's own: the database is shared by all browser tests.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, storeSession, withPage, PAGE_ORIGIN } from './lib.mjs'
import { api, message, okAnswer, sql } from './login-helpers.mjs'

let admin
before(async () => {
  admin = await login('admin')
})

let serial = 0
const traceCode = () => `84${Date.now()}${String(serial++).padStart(5, '0')}`.slice(0, 20)

/** A batch of the institution's sold by the package (not split), with stock to sell. */
function packageBatch(storeId) {
  const row = sql(
    `SELECT b.id || '|' || json_extract(g.body, '$.projectName') FROM inventory_batch b JOIN goods g ` +
      `ON g.id = b.goods_id WHERE b.store_id = ${Number(storeId)} AND g.split = 0 AND b.status = 1 ` +
      `AND b.quantity - b.locked > 10000 ORDER BY b.id LIMIT 1`,
  )
  assert.ok(row, 'no package batch with stock')
  const [id, name] = row.split('|')
  return { id: Number(id), name }
}

/** A desk sale of 3 packages with a trace code each, paid in cash: the bill, its line and codes. */
async function paidBill() {
  const batch = packageBatch(admin.storeList[0].id)
  const codes = [traceCode(), traceCode(), traceCode()]
  const saved = okAnswer(
    await api(admin, 'POST', '/charge-api/v1/charge/save', {
      operateFlag: 'submit',
      id: '',
      chargeGroups: [
        {
          id: '',
          type: 6,
          projectList: [
            {
              inventoryId: batch.id,
              projectType: 1,
              num: 3,
              traceCodeList: codes.map((traceCode) => ({ traceCode, splitFlag: 0 })),
            },
          ],
        },
      ],
    }),
  )
  okAnswer(
    await api(admin, 'POST', '/charge-api/v1/charge/payment', {
      chargeId: saved.id,
      paymentType: 1,
      discount: '',
      discountPrice: '',
      paymentPrice: saved.paymentPrice,
      isDispense: false,
    }),
  )
  const line = Number(sql(`SELECT id FROM charge_lines WHERE charge_id = ${Number(saved.id)}`))
  return { id: Number(saved.id), line, codes, name: batch.name, paid: saved.paymentPrice }
}

const returned = (line) =>
  sql(`SELECT group_concat(trace_code) FROM charge_trace_codes WHERE line_id = ${line} AND return_flag = 1`)
    .split(',')
    .filter(Boolean)
    .sort()
const refunds = (id) =>
  sql(`SELECT count(*) FROM charge_payments WHERE charge_id = ${id} AND kind = 'refund'`)

const dialog = (page) => page.locator('.el-dialog.charge-refund-dialog')
const lineRow = (page, name) => dialog(page).locator('.refund-lines .el-table__row', { hasText: name })

async function openRefund(page, bill) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, admin)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=rw-refund&id=${bill.id}`)
  await lineRow(page, bill.name).waitFor()
}

const confirm = (page) => dialog(page).locator('.pub_dialog-ok').click()
const closedOnce = (page) => page.locator('#refund-closed', { hasText: '1' }).waitFor()

test('2 of 3 packages come back with the two codes picked, and only those are returned', async (t) => {
  const bill = await paidBill()
  await withPage(t, async (page) => {
    await openRefund(page, bill)
    await dialog(page).getByText('支付方式').waitFor()
    assert.equal(await dialog(page).locator('.refund-payment input').inputValue(), '现金支付')

    // A quantity above what is left empties the input.
    const amount = lineRow(page, bill.name).locator('.refund-amount input')
    await amount.fill('4')
    await message(page, '退款数量不能大于可退数量').waitFor()
    assert.equal(await amount.inputValue(), '')

    await lineRow(page, bill.name).locator('.refund-codes').click()
    const picker = page.locator('.el-dialog', { hasText: '本次退码' })
    await picker.waitFor()
    for (const code of [bill.codes[0], bill.codes[2]])
      await picker.locator('.el-table__row', { hasText: code }).getByRole('button', { name: '添加' }).click()
    await picker.locator('.pub_dialog-ok').click()
    await picker.waitFor({ state: 'hidden' })
    assert.equal(await amount.inputValue(), '2')
    // 退款 is what one package was paid, twice.
    const info = okAnswer(await api(admin, 'GET', `/charge-api/v1/charge/info?id=${bill.id}`))
    const perUnit = Number(info.chargeGroups[0].projectList[0].paymentPrice)
    await dialog(page)
      .locator('.refund-total', { hasText: (perUnit * 2).toFixed(2) })
      .waitFor()

    await confirm(page)
    await message(page, '操作成功').waitFor()
    await closedOnce(page)
  })
  assert.deepEqual(returned(bill.line), [bill.codes[0], bill.codes[2]].sort())
  assert.equal(sql(`SELECT refund_num || '|' || status FROM charge_lines WHERE id = ${bill.line}`), '2000|3')
})

test('a cash bill given back whole (全退) returns every code and ends 已退费', async (t) => {
  const bill = await paidBill()
  await withPage(t, async (page) => {
    await openRefund(page, bill)
    await dialog(page).locator('.refund-all').click()
    assert.equal(await lineRow(page, bill.name).locator('.refund-amount input').inputValue(), '3')
    await dialog(page).locator('.refund-total', { hasText: bill.paid }).waitFor()
    // 全清 goes back to the opening copy, 全退 fills it again.
    await dialog(page).locator('.refund-clear').click()
    assert.equal(await lineRow(page, bill.name).locator('.refund-amount input').inputValue(), '')
    await dialog(page).locator('.refund-all').click()
    await confirm(page)
    await message(page, '操作成功').waitFor()
    await closedOnce(page)
  })
  assert.deepEqual(returned(bill.line), [...bill.codes].sort())
  assert.equal(
    sql(`SELECT status || '|' || refund_price FROM charges WHERE id = ${bill.id}`),
    `4|${Math.round(Number(bill.paid) * 100)}`,
  )
})

test('a confirm without any quantity is refused before any call', async (t) => {
  const bill = await paidBill()
  await withPage(t, async (page) => {
    const sent = []
    page.on('request', (r) => {
      if (/charge\/refund|chs/.test(new URL(r.url()).pathname)) sent.push(r.url())
    })
    await openRefund(page, bill)
    await confirm(page)
    await message(page, '请输入退款数量').waitFor()
    assert.deepEqual(sent, [])
    assert.equal(await page.locator('#refund-closed').textContent(), '0')
  })
  assert.equal(refunds(bill.id), '0')
})

test('a line the pharmacy took back (status 8) opens with that quantity, fixed, without 全退 and 全清', async (t) => {
  const bill = await paidBill()
  // The drug return of the pharmacy leaves the line waiting for its refund: 2 of its 3 came back
  // (counts are kept in thousandths).
  sql(`UPDATE charge_lines SET status = 8, drug_return_num = 2000 WHERE id = ${bill.line}`)
  await withPage(t, async (page) => {
    await openRefund(page, bill)
    const amount = lineRow(page, bill.name).locator('.refund-amount input')
    assert.equal(await amount.inputValue(), '2')
    assert.equal(await amount.isDisabled(), true)
    assert.equal(await dialog(page).locator('.refund-all').count(), 0)
    assert.equal(await dialog(page).locator('.refund-clear').count(), 0)
    await confirm(page)
    await message(page, '操作成功').waitFor()
  })
  // Two of three came back without codes picked: no code is marked returned.
  assert.equal(sql(`SELECT refund_num || '|' || status FROM charge_lines WHERE id = ${bill.line}`), '2000|3')
  assert.deepEqual(returned(bill.line), [])
})
