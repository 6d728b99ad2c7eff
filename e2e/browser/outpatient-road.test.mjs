// The outpatient road of one insured patient in one go, through the pages, as a clinic's day runs
// it: the front desk registers the patient from the voucher the assistant reads, the doctor
// receives, prescribes two insured drugs and submits, the cashier settles the bill with the
// insurance and prints its sheet, the pharmacy audits, prepares and dispenses (each batch falls by
// exactly what went out), then takes the drugs back (the batches hold what they held), and the
// cashier's 退费 revokes the settlement and refunds the bill, so the open takings are as before.
// The patient is this run's own, filed on the assistant under a fresh name; every drug comes back.
import { test, after, before } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { login, PAGE_ORIGIN, storeSession, waitForRoute, withPage, shown } from './lib.mjs'
import { api, okAnswer, sleep, sql, THROTTLE_MS } from './login-helpers.mjs'
import { control, startAssistant } from './assistant.mjs'
import { bar, box, pickFrom, receive, writeRecord } from './doctor-station-helpers.mjs'

const SUFFIX = String(Date.now()).slice(-6)
// A person of the assistant's own, filed for this run only: the card in the reader and the voucher.
const PERSON = {
  psnNo: `6100000699${SUFFIX.padStart(10, '0')}`,
  name: `路程${'甲乙丙丁戊己庚辛壬癸'[Number(SUFFIX.at(-1))]}${'子丑寅卯辰巳午未申酉'[Number(SUFFIX.at(-2))]}`,
  certno: idCard('19760418', Number(SUFFIX.slice(-3))),
  cardNo: `K6101${SUFFIX}9`,
  ecode: `6101000020261216${SUFFIX.padStart(16, '0')}`,
}
// Two insured drugs of the clinic's desk, prescribed by search.
const DRUGS = [
  { keyword: '头孢克肟', name: '头孢克肟分散片', traceCode: '81002000000000000901' },
  { keyword: '布洛芬', name: '布洛芬缓释胶囊', traceCode: '81005000000000000902' },
]

// An 18-digit resident ID with its check digit, born on `birthday` ("YYYYMMDD").
function idCard(birthday, serial) {
  const body = `610113${birthday}${String(serial).padStart(3, '0')}`
  const weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
  const sum = [...body].reduce((s, d, i) => s + Number(d) * weights[i], 0)
  return body + '10X98765432'[sum % 11]
}

let assistantData
let stopAssistant
let admin
let doctor
before(async () => {
  assistantData = await mkdtemp(join(tmpdir(), 'torvanel-road-assistant-'))
  stopAssistant = await startAssistant({ dataDir: assistantData })
  // Filed like the seeded persons: a copy of one of theirs under this run's numbers and name.
  const db = join(assistantData, 'assistant.db')
  const q = (query) => execFileSync('sqlite3', [db, query], { encoding: 'utf8' }).trim()
  const body = JSON.parse(q("SELECT body FROM persons WHERE psn_no = '61000006000000003456'"))
  Object.assign(body.baseinfo, {
    psn_no: PERSON.psnNo,
    psn_name: PERSON.name,
    certno: PERSON.certno,
    gend: '1',
    brdy: '1976-04-18',
  })
  const text = (s) => `'${String(s).replaceAll("'", "''")}'`
  q(
    'INSERT INTO persons (psn_no, certno, card_no, ecode, psn_name, body) VALUES (' +
      [PERSON.psnNo, PERSON.certno, PERSON.cardNo, PERSON.ecode, PERSON.name, JSON.stringify(body)]
        .map(text)
        .join(', ') +
      ')',
  )
  await control({ clear: true, readerCard: PERSON.psnNo, scannedCode: PERSON.psnNo })
  admin = await login('admin')
  doctor = await login('wangjg')
})
after(async () => {
  await stopAssistant?.()
  if (assistantData) await rm(assistantData, { recursive: true, force: true })
})

/** Opens `path` as `user` in their first institution (the clinic). */
async function openAs(page, user, path) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/index.html#${path}`)
  await waitForRoute(page, path)
}

/** The patient's bill chosen on the charging page, as the cashier. */
async function openBill(page) {
  await openAs(page, admin, '/charge-m/charge')
  await page.locator('.charge-user-list').waitFor()
  await page.locator('.charge-condition input').fill(PERSON.name)
  await page.locator('.charge-condition input').press('Enter')
  await page.locator('.charge-row', { hasText: PERSON.name }).first().click()
  await page.locator('.charge-bill .patient-info-popover__reference', { hasText: PERSON.name }).waitFor()
}

async function pick(page, scope, text) {
  await scope.locator('.el-select__wrapper').first().click()
  const item = page.locator('.el-select-dropdown__item:visible', text ? { hasText: text } : {}).first()
  try {
    await item.waitFor()
  } catch (e) {
    const shown = await page.locator('.el-select-dropdown__item:visible').allInnerTexts()
    throw new Error(`no option ${text} among ${JSON.stringify(shown)}`, { cause: e })
  }
  await item.click()
}

// The console errors of the page open now: a failed wait names them with the messages shown.
let seenProblems = []
/** Waits for the message `text`; failing, names what the page shows instead. */
async function said(page, text) {
  try {
    await shown(page, text)
  } catch (e) {
    const shown = await page.locator('.el-message, .el-message-box').allInnerTexts()
    const why = JSON.stringify({ shown, console: seenProblems })
    throw new Error(`no message ${text}: ${why}`, { cause: e })
  }
}

const call = async (user, method, path, body) => okAnswer(await api(user, method, path, body))

/** The cashier's open takings in fen, all settlement types together. */
async function openTakings(user) {
  const groups = await call(user, 'GET', '/charge-api/v1/charge/chs/unsettled/group')
  return groups.children.reduce((s, g) => s + Math.round(Number(g.accountPrice) * 100), 0)
}

/** A batch's stock in its smallest unit, as the current-stock page reads it. */
async function stockOf(inventoryId) {
  const code = sql(
    `SELECT g.project_code FROM goods g JOIN inventory_batch b ON b.goods_id = g.id WHERE b.id = ${Number(inventoryId)}`,
  )
  const rows = await call(
    admin,
    'GET',
    `/goods-api/v1/pharmacy/inventory/page?condition=${code}&pageNum=1&pageSize=50`,
  )
  const row = rows.list.find((b) => Number(b.inventoryId) === Number(inventoryId))
  assert.ok(row, `batch ${inventoryId} in the current stock`)
  return Number(row.stockNum)
}

/** What a dispense line takes from its batch, in the drug's smallest unit. */
function smallestUnits(line) {
  const [unit, minUnit, perBox] = sql(
    `SELECT g.unit || '|' || g.min_unit || '|' || g.min_conversion FROM goods g JOIN inventory_batch b ` +
      `ON b.goods_id = g.id WHERE b.id = ${Number(line.inventoryId)}`,
  ).split('|')
  const n = Number(line.totalNum)
  return line.unit === minUnit && minUnit !== unit ? n : n * Number(perBox)
}

const dispenseLines = async (id) =>
  (await call(admin, 'GET', `/dispense-api/v1/dispense/${id}`)).dispenseGroupList.flatMap(
    (g) => g.dispenseProjectList,
  )

test('registered from the voucher, treated, settled with the insurance, dispensed, returned and refunded', async (t) => {
  const takingsBefore = await openTakings(admin)
  let registration, bill, record, setlId
  const stockBefore = {}

  await withPage(t, async (page, problems) => {
    seenProblems = problems
    // ---- the front desk: 医保挂号 from the voucher the assistant reads ----
    await openAs(page, admin, '/register-m/register')
    await page.locator('.register-table').waitFor()
    await page.locator('.register-add').click()
    const reg = page.locator('.pub_dialog', { hasText: '挂号登记' }).first()
    await reg.locator('.reg-insured-btn').click()
    const insured = page.locator('.pub_dialog', { hasText: '参保人查询及备案' }).first()
    await insured.locator('.insured-read-btn').click()
    await insured.locator('.insured-base-name', { hasText: PERSON.name }).waitFor()
    await insured.locator('.pub_dialog-ok').click()
    await reg.locator('.reg-person', { hasText: `${PERSON.name}（${PERSON.psnNo}）` }).waitFor()
    assert.equal(await reg.locator('.reg-idcard input').inputValue(), PERSON.certno)
    await pick(page, reg.locator('.reg-department'), '内科')
    await page
      .locator('.el-select-dropdown__item:visible', { hasText: '中医科' })
      .waitFor({ state: 'hidden' })
    await pick(page, reg.locator('.reg-doctor'), '王建国')
    await pick(page, reg.locator('.reg-clinic-type'), '普通门诊')
    await reg.locator('.reg-fee input').fill('10')
    await reg.locator('.pub_dialog-ok').click()
    await said(page, '医保挂号成功')
    await reg.waitFor({ state: 'hidden' })
    const query = `pageNum=1&pageSize=10&condition=${encodeURIComponent(PERSON.name)}`
    ;[registration] = (await call(admin, 'GET', `/outpatient-api/v1/patient/registration/page?${query}`)).list
    assert.ok(registration, 'the registration is listed')
    await page
      .locator('.register-table .el-table__body tr', { hasText: registration.code })
      .locator('.register-insurance', { hasText: '已挂号' })
      .waitFor()

    // ---- the doctor: received, a record, two insured drugs, submitted to the cashier ----
    await openAs(page, doctor, '/outpatient-m/outpatient')
    await page.locator('.user-list').waitFor()
    await receive(page, PERSON.name)
    await bar(page).getByText('待上传诊断').waitFor()
    await writeRecord(page, '急性支气管炎')
    await page.locator('.add-west').click()
    for (const d of DRUGS) {
      await pickFrom(page, page.locator('.west-pres .pres-search input'), d.keyword, d.name)
      await page.locator('.west-pres .line-name', { hasText: d.name }).waitFor()
    }
    await sleep(THROTTLE_MS)
    await page.locator('.visit-submit').click()
    const question = box(page, '诊断完成，是否立即去收费?')
    await question.waitFor()
    await question.locator('.el-button', { hasText: '取消' }).click()
    await bar(page).getByText('就诊号：').waitFor({ state: 'detached' })
    const visit = await call(
      doctor,
      'GET',
      `/outpatient-api/v1/outpatient/info?registrationId=${registration.id}`,
    )
    assert.ok(visit.chargeId, 'the submitted visit has a bill')
    bill = { id: visit.chargeId }

    // ---- the cashier: 医保 on the charging page, settled through the dialog, its sheet printed ----
    await openBill(page)
    for (const d of DRUGS) await page.locator('.charge-line-row', { hasText: d.name }).first().waitFor()
    // The insurance takes no drug sale without its trace codes: the cashier scans each box's code
    // into its line before the bill is paid.
    for (const d of DRUGS) {
      await page.locator('.charge-line-row', { hasText: d.name }).first().locator('.line-trace').click()
      const trace = page.locator('.pub_dialog', { hasText: '追溯码' }).filter({ hasText: d.name }).first()
      await trace.locator('.trace-code__input input').fill(d.traceCode)
      await trace.locator('.trace-code__input input').press('Enter')
      await trace.locator('.trace-code__table', { hasText: d.traceCode }).waitFor()
      await trace.locator('.pub_dialog-ok').click()
      await trace.waitFor({ state: 'hidden' })
    }
    const total = (await page.locator('.amount-total').innerText()).replace('¥', '').trim()
    await page.locator('.pay-6').click()
    const settle = page.locator('.el-dialog.chs-settlement')
    await settle.waitFor()
    await settle.locator('.settle-lines-title', { hasText: `金额${total}元` }).waitFor()
    await pick(page, settle.locator('.settle-acct'), '1.使用')
    await pick(page, settle.locator('.settle-insutype'), '职工')
    // The charging page hands over the bill and its lines: the cashier names the doctor and the
    // diagnosis here.
    await pick(page, settle.locator('.settle-doctor'), '王建国')
    await pick(page, settle.locator('.settle-diag-type'), '西医')
    await settle.locator('.settle-diagnosis-search').click()
    const diagnosis = page.locator('.el-table__row', { hasText: '原发性高血压' })
    await diagnosis.click()
    await page.getByRole('button', { name: '添加' }).click()
    await diagnosis.waitFor({ state: 'hidden' })
    assert.match(await settle.locator('.settle-diagnosis textarea').inputValue(), /原发性高血压/)
    await settle.locator('.settle-read').click()
    await page.locator('.settle-read-kinds .read-card:visible').click()
    await said(page, '查询成功')
    await settle.locator('.settle-psn-no', { hasText: PERSON.psnNo }).waitFor()
    await sleep(THROTTLE_MS)
    await settle.locator('.settle-final').click()
    await said(page, '结算提交成功')
    const result = page.locator('.el-dialog.chs-settle-result')
    await result.waitFor()
    await result.locator('.pub_dialog-ok').click()
    await result.waitFor({ state: 'hidden' })
    ;[setlId] = sql(
      `SELECT setl_id FROM chs_settlements WHERE charge_id = ${Number(bill.id)} AND status = 1`,
    ).split('\n')
    assert.ok(setlId, 'an effective settlement of the bill')
    await settle.locator('.settle-print').click()
    const sheet = page.locator('.el-dialog', { hasText: '结算单打印' })
    await sheet.getByText(`结算ID：${setlId}`).waitFor()
    await sheet.getByText(PERSON.name).first().waitFor()
    await sheet.getByRole('button', { name: '取 消' }).click()
    await sheet.waitFor({ state: 'hidden' })
    const paid = await call(admin, 'GET', `/charge-api/v1/charge/info?id=${bill.id}`)
    assert.equal(Number(paid.status), 3)
    assert.equal(Number(paid.paymentType), 6)
    bill.paid = Math.round(Number(paid.paymentPrice) * 100)
    assert.equal(bill.paid, Math.round(Number(total) * 100))
    assert.equal(await openTakings(admin), takingsBefore + bill.paid)

    // The insurance staff find the bill settled on their list.
    await openAs(page, admin, '/chs/outpatient/settlement')
    await page.locator('.filter-condition input').fill(paid.code)
    await page.locator('.filter-search').click()
    await page
      .locator('.chs-settlement-page__table .el-table__row', { hasText: paid.code })
      .locator('.settle-status', { hasText: '已结算' })
      .waitFor()

    record = Number(sql(`SELECT id FROM dispense_records WHERE charge_id = ${Number(bill.id)}`))
    assert.ok(record > 0, 'the payment files a dispense record')
    for (const l of await dispenseLines(record)) stockBefore[l.inventoryId] = await stockOf(l.inventoryId)
    assert.equal(Object.keys(stockBefore).length, DRUGS.length)

    // ---- the pharmacy: 审核, 调配 and 发药 on the dispensing page ----
    await openAs(page, admin, '/pharmacy-m/dispensing/outpatient')
    const chooseRecord = async (state) => {
      await page.locator('.dispense-users__foot label', { hasText: state }).click()
      await page.locator('.dispense-users__condition input').fill(PERSON.name)
      await page.locator('.dispense-users__condition input').press('Enter')
      await page.locator('.dispense-users__item.is-active', { hasText: PERSON.name }).waitFor()
      await page.locator('.dispense-patient', { hasText: PERSON.name }).waitFor()
    }
    const dialog = (title) =>
      page
        .locator('.el-dialog')
        .filter({ has: page.locator('.pub_dialog-title', { hasText: new RegExp(`^${title}$`) }) })
    await chooseRecord('待发药')
    for (const [action, title, success] of [
      ['完成审核', '审核', '审核成功'],
      ['完成调配', '调配', '调配成功'],
    ]) {
      await page.locator('.service-table button', { hasText: action }).click()
      await dialog(title).locator('.pub_dialog-ok').click()
      await said(page, success)
    }
    await page.locator('.dispensing-page__bar button', { hasText: '发药' }).click()
    const give = dialog('发药')
    await give.getByText(`患者姓名：${PERSON.name}`).waitFor()
    await give.getByText(`(${DRUGS.length}种)`).first().waitFor()
    await give.locator('.pub_dialog-ok').click()
    await said(page, '发药成功')
    await give.waitFor({ state: 'hidden' })

    const dispensed = await dispenseLines(record)
    assert.deepEqual(
      dispensed.map((l) => Number(l.status)),
      dispensed.map(() => 2),
    )
    for (const l of dispensed)
      assert.equal(
        await stockOf(l.inventoryId),
        stockBefore[l.inventoryId] - smallestUnits(l),
        `${l.projectName} falls by what went out`,
      )

    // ---- the pharmacy takes every drug back (退药), so the bill's drugs can be refunded ----
    await page.reload()
    await chooseRecord('已发药')
    await page.locator('.dispensing-page__bar button', { hasText: '退药' }).click()
    const back = dialog('退药')
    for (const l of dispensed) {
      const count = back
        .locator('.el-table__body tr', { hasText: l.projectName })
        .first()
        .locator('.return-modal__count input')
      await count.fill(String(Number(l.totalNum)))
      await count.press('Tab')
    }
    await back.locator('.pub_dialog-ok').click()
    await said(page, '操作成功')
    await back.waitFor({ state: 'hidden' })
    for (const l of dispensed)
      assert.equal(await stockOf(l.inventoryId), stockBefore[l.inventoryId], `${l.projectName} is back`)

    // ---- the cashier: 退费 revokes the settlement first, then refunds what came back ----
    await sleep(THROTTLE_MS)
    await openBill(page)
    await page.locator('.bill-refund').click()
    const refund = page.locator('.el-dialog.charge-refund-dialog')
    for (const d of DRUGS) await refund.locator('.refund-lines .el-table__row', { hasText: d.name }).waitFor()
    await refund.locator('.refund-total', { hasText: (bill.paid / 100).toFixed(2) }).waitFor()
    await refund.locator('.pub_dialog-ok').click()
    await page
      .locator('.el-message-box', { hasText: '退费将同步撤销医保结算' })
      .getByRole('button', { name: '确定' })
      .click()
    await said(page, '操作成功')
    await refund.waitFor({ state: 'hidden' })
  })

  // The settlement stands revoked, the bill refunded whole, the takings as before.
  assert.equal(
    sql(
      `SELECT setl_id || '|' || status || '|' || (coalesce(revoke_setl_id, '') <> '') FROM chs_settlements WHERE charge_id = ${Number(bill.id)}`,
    ),
    `${setlId}|2|1`,
  )
  assert.equal(
    sql(`SELECT status || '|' || refund_price FROM charges WHERE id = ${Number(bill.id)}`),
    `4|${bill.paid}`,
  )
  assert.equal(await openTakings(admin), takingsBefore)
  for (const [id, n] of Object.entries(stockBefore)) assert.equal(await stockOf(id), n)
})
