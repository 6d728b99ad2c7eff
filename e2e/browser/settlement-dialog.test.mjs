// The insurance settlement dialog against the business server and the settlement assistant: a clinic
// bill pre-settled and settled (card voucher 03), its record saved, the bill paid, its goods reported
// and their trace codes marked, the sheet printed and the settlement revoked; a drugstore sale
// settled and revoked. Every bill here is the test's own desk sale: the database is shared.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { login, storeSession, withPage, PAGE_ORIGIN, WAIT_MS, shown } from './lib.mjs'
import { api, okAnswer, sleep, sql, THROTTLE_MS } from './login-helpers.mjs'
import { choose, readPerson, settlementDialog } from './settlement-helpers.mjs'
import { control, startAssistant } from './assistant.mjs'

const PERSON = '61000006000000001234' // 张建国, whose card sits in the reader

let admin
let stopAssistant
before(async () => {
  admin = await login('admin')
  stopAssistant = await startAssistant()
  // The voucher shown is the same person's as the card, so both readings find one person.
  await control({ scannedCode: PERSON })
})
after(async () => {
  await stopAssistant?.()
})

let serial = 0
const traceCode = () => `83${Date.now()}${String(serial++).padStart(5, '0')}`.slice(0, 20)

/** A batch of the institution's with an insurance code and a production date, and stock to sell. */
function insuredBatch(storeId) {
  const row = sql(
    `SELECT b.id FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.store_id = ${Number(storeId)} ` +
      `AND json_extract(g.body, '$.chsCode') <> '' ` +
      `AND b.production_date <> '' AND b.status = 1 AND b.quantity - b.locked > 10000 ORDER BY b.id LIMIT 1`,
  )
  assert.ok(row, 'no insured batch with stock')
  return Number(row)
}

/** A desk sale of one package with one trace code, submitted for the insurance. */
async function ownBill() {
  const code = traceCode()
  const bill = okAnswer(
    await api(admin, 'POST', '/charge-api/v1/charge/save', {
      operateFlag: 'submit',
      paymentType: 6,
      chargeGroups: [
        {
          type: 6,
          projectList: [
            {
              inventoryId: insuredBatch(admin.storeList[0].id),
              num: 1,
              traceCodeList: [{ traceCode: code, splitFlag: 0 }],
            },
          ],
        },
      ],
    }),
  )
  return { id: bill.id, total: bill.totalPrice, code }
}

const dialog = settlementDialog
const closeResult = async (page) => {
  const result = page.locator('.el-dialog.chs-settle-result')
  await result.waitFor()
  await result.locator('.pub_dialog-ok').click()
  await result.waitFor({ state: 'hidden' })
}

async function openDialog(page, bill, type) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, admin)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=settlement&chargeId=${bill.id}&type=${type}`)
  await dialog(page).waitFor()
  await dialog(page)
    .locator('.settle-lines-title', { hasText: `【合计1条，金额${bill.total}元】` })
    .waitFor()
}

const effective = (chargeId) =>
  sql(`SELECT setl_id, status FROM chs_settlements WHERE charge_id = ${Number(chargeId)} ORDER BY id`)

test('a clinic bill: voucher reading, 门诊预结算, 门诊结算 with the card, record, goods, sheet, 取消结算', async (t) => {
  const bill = await ownBill()
  await withPage(t, async (page) => {
    const sent = {}
    page.on('request', (r) => {
      const path = new URL(r.url()).pathname
      if (r.method() === 'POST' && r.postData()) (sent[path] ??= []).push(r.postDataJSON())
    })
    await openDialog(page, bill, 1)
    await choose(page, '.settle-acct', '1.使用')
    await choose(page, '.settle-insutype', '职工')
    await choose(page, '.settle-doctor', '-')
    await choose(page, '.settle-diag-type', '西医')
    await page.locator('.settle-diagnosis-search').click()
    const row = page.locator('.el-table__row', { hasText: '原发性高血压' })
    await row.click()
    await page.getByRole('button', { name: '添加' }).click()
    await row.waitFor({ state: 'hidden' })
    assert.notEqual(await page.locator('.settle-diagnosis textarea').inputValue(), '')

    await readPerson(page, 'read-ecert')
    await dialog(page).locator('.settle-psn-no', { hasText: PERSON }).waitFor()
    await page.locator('.settle-pre').click()
    await closeResult(page)
    await sleep(THROTTLE_MS)

    await readPerson(page, 'read-card')
    const saved = page.waitForResponse((r) => r.url().includes('/chs-api/v1/chs/settlement/save'), {
      timeout: WAIT_MS,
    })
    const marked = page.waitForResponse((r) => r.url().includes('/traceCode/status/update'), {
      timeout: WAIT_MS,
    })
    await page.locator('.settle-final').click()
    await shown(page, '结算提交成功')
    assert.equal((await (await saved).json()).code, 200)
    await marked
    await closeResult(page)

    // The card was asked for exactly the amount settled, with the account in use.
    assert.equal(sent['/chs/api/readCard/readydSSECard'][0].xfmx, `${bill.total}|1|0`)
    const fee = sent['/chs/api/outpatient/feeListUp'].at(-1).feedetail
    assert.equal(fee.length, 1)
    assert.equal(fee[0].drug_trac_info[0].drug_trac_codg, bill.code)
    const goods = sent['/chs/api/goods/goodsSellA'][0].selinfoDetail
    assert.equal(goods[0].drug_trac_info[0].drug_trac_codg, bill.code)
    // Two runs, each cancelling the earlier upload of the same visit before uploading.
    assert.equal(sent['/chs/api/outpatient/registration'].length, 2)

    const [setlId, status] = effective(bill.id).split('|')
    assert.equal(status, '1')
    assert.equal(goods[0].setl_id, setlId)
    const info = okAnswer(await api(admin, 'GET', `/charge-api/v1/charge/info?id=${bill.id}`))
    assert.equal(info.status, 3)
    assert.equal(sql(`SELECT group_concat(status) FROM charge_trace_codes WHERE charge_id = ${bill.id}`), '1')

    await page.locator('.settle-print').click()
    const sheet = page.locator('.el-dialog', { hasText: '结算单打印' })
    await sheet.getByText(`结算ID：${setlId}`).waitFor()
    await sheet.getByText('普通门诊结算').first().waitFor()
    await sheet.getByRole('button', { name: '取 消' }).click()
    await sleep(THROTTLE_MS)

    const revoked = page.waitForResponse((r) => r.url().includes('/chs-api/v1/chs/settlement/save'), {
      timeout: WAIT_MS,
    })
    await page.locator('.settle-revoke').click()
    await page
      .locator('.el-message-box', { hasText: '操作后不可恢复，确认取消结算吗?' })
      .getByRole('button', { name: '确定' })
      .click()
    await shown(page, '取消结算提交成功')
    assert.equal((await (await revoked).json()).code, 200)
    const record = sent['/chs-api/v1/chs/settlement/save'].at(-1)
    assert.equal(record.status, 2)
    assert.equal(record.orginSettleId, setlId)
    assert.notEqual(record.setlId, setlId)
    // The revocation's amounts, not the form's empty ones.
    assert.equal(Number(record.medfeeSumamt), -Number(bill.total))
    assert.equal(effective(bill.id).split('|')[1], '2')
    assert.equal(sent['/chs/api/outpatient/feeListUpCancel'].at(-1).mdtrt_id, record.mdtrtId)
  })
})

test('a drugstore sale: 药店预结算, 药店结算 and 取消结算', async (t) => {
  const bill = await ownBill()
  await withPage(t, async (page) => {
    await openDialog(page, bill, 2)
    assert.equal(await page.locator('.settle-doctor').count(), 0)
    await choose(page, '.settle-acct', '1.使用')
    await choose(page, '.settle-insutype', '职工')
    await readPerson(page, 'read-card')
    await page.locator('.settle-pre').click()
    await shown(page, '预结算提交成功')
    await closeResult(page)
    assert.notEqual(await page.locator('.settle-fund').innerText(), '')
    await sleep(THROTTLE_MS)

    const saved = page.waitForResponse((r) => r.url().includes('/chs-api/v1/chs/settlement/save'), {
      timeout: WAIT_MS,
    })
    await page.locator('.settle-final').click()
    await shown(page, '结算提交成功')
    assert.equal((await (await saved).json()).code, 200)
    await closeResult(page)
    assert.equal(effective(bill.id).split('|')[1], '1')
    assert.equal(okAnswer(await api(admin, 'GET', `/charge-api/v1/charge/info?id=${bill.id}`)).status, 3)
    await sleep(THROTTLE_MS)

    const revoked = page.waitForResponse((r) => r.url().includes('/chs-api/v1/chs/settlement/save'), {
      timeout: WAIT_MS,
    })
    await page.locator('.settle-revoke').click()
    await page.locator('.el-message-box').getByRole('button', { name: '确定' }).click()
    await shown(page, '取消结算提交成功')
    const record = (await revoked).request().postDataJSON()
    assert.equal(record.status, 2)
    assert.ok(Number(record.medfeeSumamt) < 0)
    assert.equal(effective(bill.id).split('|')[1], '2')
  })
})
