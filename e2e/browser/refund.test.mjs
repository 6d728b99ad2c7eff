// The cashier's refund dialog against the real business server, on desk sales this test pays in
// cash itself: part of a line given back with the trace codes picked, a bill given back whole, an
// empty confirm refused, and a line the pharmacy took back opening with its quantity. Then bills
// settled through the settlement assistant: the revocation made at the assistant and recorded before
// the refund, and a refund that failed after the revocation finished by a second confirm. Every bill
// here is the test's own: the database is shared by all browser tests.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { login, storeSession, withPage, PAGE_ORIGIN, shown } from './lib.mjs'
import { api, okAnswer, sql } from './login-helpers.mjs'
import { ASSISTANT, control, startAssistant } from './assistant.mjs'

const PERSON = '61000006000000001234' // 张建国, insured at the assistant

let admin
let stopAssistant
before(async () => {
  admin = await login('admin')
  stopAssistant = await startAssistant()
})
after(async () => {
  await stopAssistant?.()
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
    await shown(page, '退款数量不能大于可退数量')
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
    await shown(page, '操作成功')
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
    await shown(page, '操作成功')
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
    await shown(page, '请输入退款数量')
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
    await shown(page, '操作成功')
  })
  // Two of three came back without codes picked: no code is marked returned.
  assert.equal(sql(`SELECT refund_num || '|' || status FROM charge_lines WHERE id = ${bill.line}`), '2000|3')
  assert.deepEqual(returned(bill.line), [])
})

// ---- bills settled through the insurance ----

/** A call to the assistant as a settlement sequence makes it; its envelope. */
async function assistant(path, body) {
  const res = await fetch(`${ASSISTANT}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  })
  return res.json()
}

/**
 * A desk sale of one insured package submitted for the insurance, settled at the assistant (a
 * drugstore settlement on the person's insurance account) and recorded with status 1, which books
 * it paid by the insurance.
 */
async function insuredBill() {
  const row = sql(
    `SELECT b.id || '|' || json_extract(g.body, '$.projectName') || '|' || json_extract(g.body, '$.chsCode') ` +
      `FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.store_id = ${Number(admin.storeList[0].id)} ` +
      `AND g.split = 0 AND json_extract(g.body, '$.chsCode') <> '' AND b.status = 1 ` +
      `AND b.quantity - b.locked > 10000 ORDER BY b.id LIMIT 1`,
  )
  assert.ok(row, 'no insured package batch with stock')
  const [batchId, name, chsCode] = row.split('|')
  const code = traceCode()
  const saved = okAnswer(
    await api(admin, 'POST', '/charge-api/v1/charge/save', {
      operateFlag: 'submit',
      paymentType: 6,
      chargeGroups: [
        {
          type: 6,
          projectList: [
            { inventoryId: Number(batchId), num: 1, traceCodeList: [{ traceCode: code, splitFlag: 0 }] },
          ],
        },
      ],
    }),
  )
  const total = saved.totalPrice
  const settled = await assistant('/chs/api/drugStore/settleAccountsB', {
    druginfo: {
      psn_no: PERSON,
      mdtrt_cert_type: '02',
      insutype: '310',
      med_type: '41',
      acct_used_flag: '1',
      medfee_sumamt: total,
    },
    drugdetail: [
      { feedetl_sn: '1', med_list_codg: chsCode, pric: total, cnt: 1, det_item_fee_sumamt: total },
    ],
  })
  assert.equal(settled.code, 200, settled.message)
  const info = settled.result.setlinfo
  okAnswer(
    await api(admin, 'POST', '/chs-api/v1/chs/settlement/save', {
      chargeId: String(saved.id),
      setlId: info.setl_id,
      mdtrtId: info.mdtrt_id,
      psnNo: info.psn_no,
      medfeeSumamt: info.medfee_sumamt,
      fundPaySumamt: info.fund_pay_sumamt,
      psnPartAmt: info.psn_part_amt,
      acctPay: info.acct_pay,
      psnCashPay: info.psn_cash_pay,
      balc: info.balc,
      setlTime: info.setl_time,
      status: 1,
      setlinfoJson: JSON.stringify(info),
      paymentPrice: total,
    }),
  )
  assert.equal(sql(`SELECT status || '|' || payment_type FROM charges WHERE id = ${Number(saved.id)}`), '3|6')
  return {
    id: Number(saved.id),
    name,
    total,
    setlId: info.setl_id,
    mdtrtId: info.mdtrt_id,
  }
}

/** The settlement records of a bill: setl_id|status|revoke_setl_id, oldest first. */
const settlementRecords = (id) =>
  sql(
    `SELECT group_concat(setl_id || '|' || status || '|' || coalesce(revoke_setl_id, ''), ';') ` +
      `FROM (SELECT * FROM chs_settlements WHERE charge_id = ${id} ORDER BY id)`,
  )

/** A second revocation at the assistant is refused once the settlement was revoked there. */
const revokedAtAssistant = async (bill) =>
  (
    await assistant('/chs/api/outpatient/cancelSettlement', {
      setl_id: bill.setlId,
      mdtrt_id: bill.mdtrtId,
      psn_no: PERSON,
    })
  ).message === '该结算已撤销，请勿重复操作'

/**
 * The revocations the page sent to the assistant, over either of its transports (the WebSocket
 * action or the HTTP path), with their bodies.
 */
function watchRevocations(page) {
  const sent = []
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === '/chs/api/outpatient/cancelSettlement') sent.push(r.postDataJSON())
  })
  page.on('websocket', (ws) =>
    ws.on('framesent', ({ payload }) => {
      try {
        const frame = JSON.parse(String(payload))
        if (frame.action === 'outpatientCancelSettlement') sent.push(frame.data)
      } catch {
        // not a JSON frame: not a transaction
      }
    }),
  )
  return sent
}

const revokeBox = (page) => page.locator('.el-message-box', { hasText: '医保退费确认' })

/** Opens the refund of the whole bill and confirms it, going ahead with the revocation asked for. */
async function refundWhole(page, bill) {
  await openRefund(page, bill)
  await dialog(page).locator('.refund-all').click()
  await dialog(page).locator('.refund-total', { hasText: bill.total }).waitFor()
  await confirm(page)
  await goAheadWithRevocation(page)
}

async function goAheadWithRevocation(page) {
  await revokeBox(page)
    .getByText('该收费单为医保结算单，退费将同步撤销医保结算（2208），操作后不可恢复，是否继续？')
    .waitFor()
  await revokeBox(page).getByRole('button', { name: '确定' }).click()
  await revokeBox(page).waitFor({ state: 'hidden' })
}

/**
 * The first POST to the business server's `path` answered by a busy server (the call never reaches
 * it); the later ones go through. Resolves with the count of answers so refused.
 */
async function busyOnce(page, path) {
  const refused = { times: 0 }
  await page.route(`**${path}`, async (route) => {
    if (route.request().method() !== 'POST' || refused.times > 0) return route.continue()
    refused.times += 1
    await route.fulfill({
      status: 200,
      headers: { 'Access-Control-Allow-Origin': PAGE_ORIGIN, 'Content-Type': 'application/json' },
      body: JSON.stringify({ code: 500, message: '服务繁忙，请稍后重试', result: null }),
    })
  })
  return refused
}

/** The bill's settlement revoked at the assistant and on record, and the bill 已退费 (4). */
async function refundedWhole(bill) {
  assert.equal(await revokedAtAssistant(bill), true)
  assert.equal(settlementRecords(bill.id), `${bill.setlId}|2|${bill.setlId}`)
  assert.equal(
    sql(`SELECT status || '|' || refund_price FROM charges WHERE id = ${bill.id}`),
    `4|${Math.round(Number(bill.total) * 100)}`,
  )
  assert.equal(refunds(bill.id), '1')
}

test('an insured bill: the settlement revoked at the assistant, recorded 2, then refunded whole', async (t) => {
  const bill = await insuredBill()
  await withPage(t, async (page) => {
    const revocations = watchRevocations(page)
    await refundWhole(page, bill)
    await shown(page, '操作成功')
    await closedOnce(page)
    assert.deepEqual(revocations, [{ setl_id: bill.setlId, mdtrt_id: bill.mdtrtId, psn_no: PERSON }])
  })
  await refundedWhole(bill)
})

test('a refund that failed after the revocation: the second confirm books it without revoking again', async (t) => {
  const bill = await insuredBill()
  await withPage(t, async (page) => {
    const revocations = watchRevocations(page)
    const lookups = []
    page.on('request', (r) => {
      if (r.url().includes('/chs/settlement/queryByCharge')) lookups.push(r.url())
    })
    const refused = await busyOnce(page, '/charge-api/v1/charge/refund')
    await refundWhole(page, bill)
    await shown(page, '服务繁忙，请稍后重试')
    // Revoked and recorded, not refunded: the dialog stays open on the same lines.
    assert.equal(settlementRecords(bill.id), `${bill.setlId}|2|${bill.setlId}`)
    assert.equal(refunds(bill.id), '0')
    assert.equal(await page.locator('#refund-closed').textContent(), '0')
    assert.equal(await lineRow(page, bill.name).locator('.refund-amount input').inputValue(), '1')

    await confirm(page)
    await shown(page, '操作成功')
    await closedOnce(page)
    assert.equal(refused.times, 1)
    // One revocation and one look-up of the settlement, both of the first confirm; no second question.
    assert.equal(revocations.length, 1)
    assert.equal(lookups.length, 1)
    assert.equal(await revokeBox(page).count(), 0)
  })
  await refundedWhole(bill)
})

test('a revocation that never reached the insurance books nothing; the next confirm asks again and refunds', async (t) => {
  const bill = await insuredBill()
  await withPage(t, async (page) => {
    const revocations = watchRevocations(page)
    // The assistant fails the call before it makes anything (a code fault would revoke, then answer).
    await control({ faults: { outpatientCancelSettlement: { httpStatus: 503 } } })
    try {
      await refundWhole(page, bill)
      await shown(page, '医保结算撤销接口调用失败，已终止退费')
    } finally {
      await control({ faults: { outpatientCancelSettlement: null } })
    }
    assert.equal(settlementRecords(bill.id), `${bill.setlId}|1|`)
    assert.equal(refunds(bill.id), '0')

    await confirm(page)
    await goAheadWithRevocation(page)
    await shown(page, '操作成功')
    await closedOnce(page)
    assert.equal(revocations.length, 2)
  })
  await refundedWhole(bill)
})

test('a revocation whose record failed: the second confirm records it and refunds, without revoking again', async (t) => {
  const bill = await insuredBill()
  await withPage(t, async (page) => {
    const revocations = watchRevocations(page)
    const refused = await busyOnce(page, '/chs-api/v1/chs/settlement/save')
    await refundWhole(page, bill)
    await shown(page, '医保已撤销但状态回写失败，已终止 HIS 退款，请按结算流水号手工对账')
    assert.equal(settlementRecords(bill.id), `${bill.setlId}|1|`)
    assert.equal(refunds(bill.id), '0')

    // The insurance would refuse a second revocation: the retry only records the one made.
    await confirm(page)
    await shown(page, '操作成功')
    await closedOnce(page)
    assert.equal(refused.times, 1)
    assert.equal(revocations.length, 1)
  })
  await refundedWhole(bill)
})
