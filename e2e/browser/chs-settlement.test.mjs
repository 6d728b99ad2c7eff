// The outpatient insurance settlement list against the business server and the settlement
// assistant: a clinic bill settled from the list, its details, its statement in a frame (and a
// refusal shown as a message), its revocation with the fee cancel, and the settlement started again
// without the refunded line; a drugstore's revocation by its own call; a bill whose state is unknown.
// Every bill is the test's own desk sale: the database is shared.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { login, withPage, WAIT_MS, shown } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'
import { choose, readPerson, settlementDialog } from './settlement-helpers.mjs'
import { control, startAssistant } from './assistant.mjs'

const PAGE = '/chs/outpatient/settlement'
const PERSON = '61000006000000001234'

let admin
let stopAssistant
before(async () => {
  admin = await login('admin')
  stopAssistant = await startAssistant()
  await control({ scannedCode: PERSON })
})
after(async () => {
  await stopAssistant?.()
})

const storeOf = (medicalType) => {
  const store = admin.storeList.find((s) => Number(s.medicalType) === medicalType)
  assert.ok(store, `the administrator works in no institution of type ${medicalType}`)
  return store
}

const call = (store, method, path, body) => storeCall(admin, store, method, path, body)

let serial = 0
const traceCode = () => `84${Date.now()}${String(serial++).padStart(5, '0')}`.slice(0, 20)

/** A desk sale of one package from each of `lines` insured batches of the store, for the insurance. */
async function ownBill(store, lines = 1) {
  const batches = sql(
    `SELECT b.id FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.store_id = ${Number(store.id)} ` +
      `AND json_extract(g.body, '$.chsCode') <> '' AND b.production_date <> '' AND b.status = 1 ` +
      `AND b.quantity - b.locked > 10000 ORDER BY b.id LIMIT ${lines}`,
  )
    .split('\n')
    .filter(Boolean)
  assert.equal(batches.length, lines, 'not enough insured batches with stock')
  const codes = batches.map(() => traceCode())
  const bill = await call(store, 'POST', '/charge-api/v1/charge/save', {
    operateFlag: 'submit',
    paymentType: 6,
    chargeGroups: [
      {
        type: 6,
        projectList: batches.map((id, i) => ({
          inventoryId: Number(id),
          num: 1,
          traceCodeList: [{ traceCode: codes[i], splitFlag: 0 }],
        })),
      },
    ],
  })
  return { id: bill.id, code: bill.code, codes }
}

/** The page's requests by path, as they leave. */
function recordRequests(page) {
  const sent = {}
  page.on('request', (r) => {
    const path = new URL(r.url()).pathname
    ;(sent[path] ??= []).push(r.postData() ? r.postDataJSON() : null)
  })
  return sent
}

const rowOf = (page, bill) =>
  page.locator('.chs-settlement-page__table .el-table__row', { hasText: bill.code })

async function showBill(page, store, bill) {
  await openInStore(page, admin, store, PAGE)
  await page.locator('.filter-condition input').fill(bill.code)
  await page.locator('.filter-search').click()
  await rowOf(page, bill).waitFor()
}

const statusIs = (page, bill, label) =>
  rowOf(page, bill).locator('.settle-status', { hasText: label }).waitFor()

async function more(page, bill, item) {
  await rowOf(page, bill).locator('.row-more').click()
  await page.locator('.el-dropdown-menu__item:visible', { hasText: item }).click()
}

async function confirmBox(page, text, button) {
  await page.locator('.el-message-box', { hasText: text }).getByRole('button', { name: button }).click()
}

const dialog = settlementDialog

/** Settles the bill open in the settlement dialog, then closes the dialog. */
async function settleInDialog(page, clinic) {
  await choose(page, '.settle-acct', '1.使用')
  await choose(page, '.settle-insutype', '职工')
  if (clinic) {
    await choose(page, '.settle-doctor', '-')
    await choose(page, '.settle-diag-type', '西医')
    await page.locator('.settle-diagnosis-search').click()
    const row = page.locator('.el-table__row', { hasText: '原发性高血压' })
    await row.click()
    await page.getByRole('button', { name: '添加' }).click()
    await row.waitFor({ state: 'hidden' })
  }
  await readPerson(page, clinic ? 'read-ecert' : 'read-card')
  await page.locator('.settle-final').click()
  await shown(page, '结算提交成功')
  const result = page.locator('.el-dialog.chs-settle-result')
  await result.locator('.pub_dialog-ok').click()
  await result.waitFor({ state: 'hidden' })
  await dialog(page).locator('.pub_dialog-close').click()
  await dialog(page).waitFor({ state: 'hidden' })
}

async function startFromList(page, bill, button, title) {
  await rowOf(page, bill).getByRole('button', { name: button }).click()
  await confirmBox(page, title, '发起结算')
}

const recordStatus = (bill) =>
  sql(`SELECT status FROM chs_settlements WHERE charge_id = ${Number(bill.id)} ORDER BY id DESC LIMIT 1`)

test('a clinic bill: settled from the list, details, statement, revocation, settled again without the refunded line', async (t) => {
  const store = storeOf(1)
  const bill = await ownBill(store, 2)
  await withPage(t, async (page, problems) => {
    const sent = recordRequests(page)
    await page.addInitScript(() => {
      const revoke = URL.revokeObjectURL.bind(URL)
      window.__revokedUrls = []
      URL.revokeObjectURL = (u) => {
        window.__revokedUrls.push(u)
        revoke(u)
      }
    })
    await showBill(page, store, bill)
    await statusIs(page, bill, '待结算')
    await startFromList(page, bill, '结算', `收费单号：${bill.code}`)
    await dialog(page).locator('.settle-lines-title', { hasText: '【合计2条' }).waitFor()
    await settleInDialog(page, true)
    await statusIs(page, bill, '已结算')
    assert.equal(recordStatus(bill), '1')
    const row = rowOf(page, bill)
    const setlId = sql(`SELECT setl_id FROM chs_settlements WHERE charge_id = ${Number(bill.id)}`)
    await row.getByText(setlId).waitFor()

    // 详情: the insurance's own fields beside the row's.
    await row.locator('.row-detail').click()
    const info = page.locator('.el-dialog.chs-settlement-info')
    await info.locator('.settlement-info__setl_id', { hasText: setlId }).waitFor()
    await page.waitForFunction(
      () => (document.querySelector('.settlement-info__hifp_pay')?.textContent ?? '--').trim() !== '--',
    )
    assert.ok((await info.locator('.settlement-info__funds .el-table__row').count()) > 0)
    assert.equal(sent['/chs/api/integratedQuery/querySetlInfo'].at(-1).setl_id, setlId)
    await info.locator('.pub_dialog-close').click()
    await info.waitFor({ state: 'hidden' })

    // 打印: the PDF in a frame of the dialog, its address released on closing.
    await row.locator('.row-print').click()
    const sheet = page.locator('.el-dialog.chs-statement')
    const frame = sheet.locator('iframe')
    await frame.waitFor()
    const src = await frame.getAttribute('src')
    assert.match(src, /^blob:/)
    await sheet.locator('.pub_dialog-close').click()
    await sheet.waitFor({ state: 'hidden' })
    const released = await page.evaluate(() => window.__revokedUrls)
    assert.ok(released.includes(src), 'the statement address outlived its dialog')

    // A refusal answers JSON: its message shows, no frame opens.
    await control({ faults: { reportForm: { code: 500, message: '结算单生成失败' } } })
    try {
      await row.locator('.row-print').click()
      await shown(page, '结算单生成失败')
      assert.equal(await sheet.isVisible(), false)
    } finally {
      await control({ faults: { reportForm: null } })
    }

    // 取消门诊结算: the clinic's revocation, then the fee upload cancelled.
    const feeCancel = page.waitForRequest((r) => r.url().includes('/chs/api/outpatient/feeListUpCancel'), {
      timeout: WAIT_MS,
    })
    await more(page, bill, '取消门诊结算')
    await confirmBox(page, '撤销后本次医保结算将被冲正且不可恢复', '确认撤销')
    await shown(page, '医保结算已撤销')
    await statusIs(page, bill, '已撤销')
    assert.equal(recordStatus(bill), '2')
    assert.equal(sent['/chs/api/outpatient/cancelSettlement'].at(-1).setl_id, setlId)
    assert.equal(sent['/chs/api/drugStore/settleRevokeB'], undefined)
    assert.equal((await feeCancel).postDataJSON().chrg_bchno, bill.code)

    // One line refunded at the desk: the settlement starts again with the other line only.
    const charge = await call(store, 'GET', `/charge-api/v1/charge/info?id=${bill.id}`)
    const lines = charge.chargeGroups.flatMap((g) => g.projectList)
    const refunded = lines.find((l) => l.traceCodeList?.[0]?.traceCode === bill.codes[0])
    const kept = lines.find((l) => l !== refunded)
    await call(store, 'POST', '/charge-api/v1/charge/refund', {
      chargeId: bill.id,
      refundList: [{ id: refunded.id, refundNum: 1, traceCodeList: [{ traceCode: bill.codes[0] }] }],
    })
    await more(page, bill, '重新结算')
    await confirmBox(page, '上次结算已撤销，确认重新发起医保结算？', '发起结算')
    await dialog(page).locator('.settle-lines-title', { hasText: '【合计1条' }).waitFor()
    const names = await dialog(page).locator('.settle-lines .el-table__row').allInnerTexts()
    assert.equal(names.length, 1)
    assert.ok(names[0].includes(kept.projectName), names[0])
    await dialog(page).locator('.pub_dialog-close').click()
    await dialog(page).waitFor({ state: 'hidden' })
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})

test('a drugstore revokes with its own call and sends no fee cancel', async (t) => {
  const store = storeOf(2)
  const bill = await ownBill(store)
  await withPage(t, async (page) => {
    const sent = recordRequests(page)
    await showBill(page, store, bill)
    await startFromList(page, bill, '结算', `收费单号：${bill.code}`)
    await dialog(page).locator('.settle-lines-title', { hasText: '【合计1条' }).waitFor()
    assert.equal(await dialog(page).locator('.settle-doctor').count(), 0)
    await settleInDialog(page, false)
    await statusIs(page, bill, '已结算')

    await more(page, bill, '取消门诊结算')
    await confirmBox(page, '撤销后本次医保结算将被冲正', '确认撤销')
    await shown(page, '医保结算已撤销')
    await statusIs(page, bill, '已撤销')
    assert.equal(sent['/chs/api/drugStore/settleRevokeB'].length, 1)
    assert.equal(sent['/chs/api/outpatient/cancelSettlement'], undefined)
    assert.equal(sent['/chs/api/outpatient/feeListUpCancel'], undefined)
    assert.equal(recordStatus(bill), '2')
  })
})

test('a bill whose insurance state is unknown only warns', async (t) => {
  const store = storeOf(1)
  const bill = await ownBill(store)
  // Booked paid by the insurance without any settlement record: the server cannot tell its state.
  sql(`UPDATE charges SET status = 3 WHERE id = ${Number(bill.id)}`)
  try {
    await withPage(t, async (page) => {
      const sent = recordRequests(page)
      await showBill(page, store, bill)
      await page
        .locator('.chs-settlement-page__lookup', { hasText: '条单据的医保结算状态查询失败' })
        .waitFor()
      await rowOf(page, bill).locator('.row-unknown', { hasText: '状态未知' }).click()
      await shown(page, '未能确认该单据的医保结算状态，请刷新列表后重试')
      assert.equal(sent['/chs-api/v1/chs/settlement/queryByCharge'], undefined)
      assert.equal(await page.locator('.el-message-box').count(), 0)
    })
  } finally {
    sql(`UPDATE charges SET status = 2 WHERE id = ${Number(bill.id)}`)
  }
})
