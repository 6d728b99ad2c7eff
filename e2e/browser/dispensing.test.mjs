// The outpatient dispensing page against the real business server: a bill of the test's own patient
// paid at the cashier arrives 待发药; 审核 and 调配 are confirmed and logged under the user; two of
// three drugs go out with the codes scanned on the page, the stock falling by exactly their
// quantity; a part of a line comes back with a chosen code; a "同时发药" bill arrives dispensed.
// Every bill and patient here is the test's own, and every drug given out is returned at the end,
// so the seeded batches hold what they held before (the database is shared by all browser tests).
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, withPage, shown } from './lib.mjs'
import { adminPage, api, okAnswer, sql } from './login-helpers.mjs'

const PAGE = '/pharmacy-m/dispensing/outpatient'
const CODES = ['81099000000000000101', '81099000000000000102']
// Three desk drugs sold by the box and one herb of 7 doses × 10 克.
const DRUGS = {
  amoxicillin: { batchNo: 'B2504001', code: 'YP1001', name: '阿莫西林胶囊', num: 2 },
  cefixime: { batchNo: 'B2407004', code: 'YP1002', name: '头孢克肟分散片', num: 1 },
  azithromycin: { batchNo: 'B2510005', code: 'YP1003', name: '阿奇霉素片', num: 1 },
}
const HERB = { batchNo: 'B2510066', code: 'YP1031', name: '黄芪', num: 10, doses: 7 }

let admin
const call = async (method, path, body) => okAnswer(await api(admin, method, path, body))
const batchId = (batchNo) => Number(sql(`SELECT id FROM inventory_batch WHERE batch_no = '${batchNo}'`))

/** A batch's stock as the current-stock page reads it, in its smallest unit. */
async function stockOf(drug) {
  const page = await call(
    'GET',
    `/goods-api/v1/pharmacy/inventory/page?condition=${drug.code}&pageNum=1&pageSize=50`,
  )
  const row = page.list.find((b) => b.inventoryId === batchId(drug.batchNo))
  assert.ok(row, `${drug.batchNo} in the current stock`)
  return Number(row.stockNum)
}
const perBox = (drug) =>
  Number(
    sql(
      `SELECT g.min_conversion FROM goods g JOIN inventory_batch b ON b.goods_id = g.id WHERE b.batch_no = '${drug.batchNo}'`,
    ),
  )

let serial = 0
const freshName = () => `发药${'甲乙丙丁'[serial++ % 4]}${Date.now().toString(36).slice(-4)}`

/** The cashier's bill of a new patient with the desk drugs and the herb group, paid in cash. */
async function paidBill({ dispenseNow = false, drugs = Object.values(DRUGS), herb = true } = {}) {
  const name = freshName()
  const bill = await call('POST', '/charge-api/v1/charge/store', {
    patient: {
      name,
      gender: 2,
      birthday: '1990-06-01',
      mobile: '13900002222',
      idCard: residentId('19900601'),
    },
    registration: { type: 2, source: 2, clinicType: '普通门诊', paymentType: '1', doctorId: admin.userId },
  })
  const line = (d) => ({ inventoryId: batchId(d.batchNo), projectType: 1, num: d.num })
  const groups = [{ id: '', type: 6, usageInfo: {}, projectList: drugs.map(line) }]
  if (herb)
    groups.push({
      id: '',
      type: 5,
      usageInfo: { doseCount: HERB.doses, requirement: '水煎服', frequency: '', remark: '' },
      projectList: [line(HERB)],
    })
  const saved = await call('POST', '/charge-api/v1/charge/save', {
    operateFlag: 'submit',
    id: bill.id,
    chargeGroups: groups,
  })
  await call('POST', '/charge-api/v1/charge/payment', {
    chargeId: bill.id,
    paymentType: 1,
    discount: '',
    discountPrice: '',
    paymentPrice: saved.paymentPrice,
    isDispense: dispenseNow,
  })
  const record = Number(sql(`SELECT id FROM dispense_records WHERE charge_id = ${Number(bill.id)}`))
  assert.ok(record > 0, 'the payment files a dispense record')
  return { name, record }
}

const recordOf = (id) => call('GET', `/dispense-api/v1/dispense/${id}`)
const linesOf = async (id) => (await recordOf(id)).dispenseGroupList.flatMap((g) => g.dispenseProjectList)

/** Gives back everything of the record (the lines still waiting go out first, as returns need a
 * dispensed record), so the batches end as they began. */
async function returnTheRest(id) {
  const waiting = (await linesOf(id)).filter((l) => Number(l.status) === 1).map((l) => l.id)
  if (waiting.length)
    await call('POST', '/dispense-api/v1/dispense/dispenseDrug', {
      dispenseId: id,
      dispenseProjectIds: waiting,
    })
  const left = (await linesOf(id))
    .filter((l) => Number(l.status) === 2)
    .map((l) => ({ id: l.id, returnNum: Number(l.totalNum) - Number(l.returnNum) }))
    .filter((l) => l.returnNum > 0)
  if (left.length)
    await call('POST', '/dispense-api/v1/dispense/returnDrug', { dispenseId: id, dispenseProjectList: left })
}

// The settlement assistant is not running here: its socket and calls fail, which is not the page's.
const pageProblems = (problems) =>
  problems.filter((p) => !/ERR_CONNECTION_REFUSED|\[MedicalWS\]|【医保-/.test(p))

const given = []
before(async () => {
  admin = await login('admin')
})
after(async () => {
  for (const id of given) await returnTheRest(id)
})

const dialog = (page, title) =>
  page
    .locator('.el-dialog')
    .filter({ has: page.locator('.pub_dialog-title', { hasText: new RegExp(`^${title}$`) }) })
const lineRow = (page, name) => page.locator('.dispense-group .el-table__body tr', { hasText: name }).first()

async function chooseRecord(page, name, state = '待发药') {
  await page.locator('.dispense-users__foot label', { hasText: state }).click()
  const box = page.locator('.dispense-users__condition input')
  await box.fill(name)
  await box.press('Enter')
  await page.locator('.dispense-users__item.is-active', { hasText: name }).waitFor()
  await page.locator('.dispense-patient', { hasText: name }).waitFor()
}

test('a paid bill is audited, prepared, dispensed in part with its codes and returned in part', async (t) => {
  const before = {}
  for (const [k, d] of [...Object.entries(DRUGS), ['herb', HERB]]) before[k] = await stockOf(d)
  const { name, record } = await paidBill()
  given.push(record)
  const userName = sql(
    "SELECT coalesce(nullif(real_name, ''), nick_name, '') FROM users WHERE username = 'admin'",
  )

  await withPage(t, async (page, problems) => {
    await adminPage(page, PAGE)
    await chooseRecord(page, name)
    await page.locator('.dispense-users__item.is-active', { hasText: '待发药' }).waitFor()
    // The range editor keeps its own height and the list's width (it once filled the column).
    const range = await page.locator('.dispense-users__range').boundingBox()
    const list = await page.locator('.dispense-users').boundingBox()
    assert.ok(range.height < 60 && range.x + range.width <= list.x + list.width + 1, JSON.stringify(range))
    // The cashier's quick registration has no visit: the header names the patient, and its
    // popover the doctor and time of the registration.
    await page.locator('.dispense-patient', { hasText: '女' }).waitFor()
    const { registrationId } = await recordOf(record)
    const visit = await call(
      'GET',
      `/outpatient-api/v1/outpatient/medicalRecord/info?registrationId=${registrationId}`,
    )
    assert.ok(visit.doctorName && visit.clinicTime, JSON.stringify(visit))
    await page.locator('.dispense-patient').click()
    const popover = page.locator('.el-popover:visible', { hasText: '就诊信息' })
    await popover.getByText(visit.doctorName).waitFor()
    await popover.getByText(visit.clinicTime).waitFor()
    await page.keyboard.press('Escape')
    await page.locator('.dispense-patient').click()
    await popover.waitFor({ state: 'hidden' })

    // 审核 and 调配, each confirmed once and logged under the user.
    for (const [action, title, done, success] of [
      ['完成审核', '审核', '已审核', '审核成功'],
      ['完成调配', '调配', '已调配', '调配成功'],
    ]) {
      await page.locator('.service-table button', { hasText: action }).click()
      const confirm = dialog(page, title)
      await confirm.getByText(`患者姓名：${name}`).waitFor()
      await confirm.getByText('中药饮片(1种)    药品耗材(3种)').waitFor()
      await confirm.locator('.pub_dialog-ok').click()
      await shown(page, success)
      await page.locator('.service-table__done', { hasText: done }).waitFor()
    }
    await page.locator('.el-tabs__item', { hasText: '操作记录' }).click()
    const entries = page.locator('.dispense-log__entry')
    await entries.nth(1).waitFor()
    assert.equal(await entries.count(), 2)
    for (const [i, type] of [
      [0, '调配'],
      [1, '审核'],
    ]) {
      const text = await entries.nth(i).innerText()
      assert.ok(text.includes(userName) && text.includes(type), text)
    }
    await page.locator('.el-tabs__item', { hasText: '处方信息' }).click()

    // The herb group's foot counts its doses; the codes of the first drug are scanned on the page.
    await page.locator('.dispense-group__foot', { hasText: '共 7 剂，水煎服，' }).waitFor()
    await lineRow(page, DRUGS.amoxicillin.name).getByRole('button', { name: '追溯码' }).click()
    const trace = dialog(page, '追溯码')
    for (const code of CODES) {
      await trace.locator('input[placeholder="请扫描/输入药品追溯码"]').fill(code)
      await trace.locator('input[placeholder="请扫描/输入药品追溯码"]').press('Enter')
    }
    await trace.locator('.trace-code__number', { hasText: '2' }).waitFor()
    await trace.locator('.pub_dialog-ok').click()
    await trace.waitFor({ state: 'hidden' })

    // Two of three drugs and the herb: the third is unticked.
    await lineRow(page, DRUGS.azithromycin.name).locator('.el-checkbox').click()
    await page.locator('.dispensing-page__bar button', { hasText: '发药' }).click()
    const give = dialog(page, '发药')
    await give.getByText('中药饮片(1种)    药品耗材(2种)').waitFor()
    await give.locator('.pub_dialog-ok').click()
    await shown(page, '发药成功')
    await give.waitFor({ state: 'hidden' })
    assert.deepEqual(pageProblems(problems), [])
  })

  // Exactly the dispensed quantities left their batches; the unticked drug waits with its stock.
  for (const k of ['amoxicillin', 'cefixime'])
    assert.equal(await stockOf(DRUGS[k]), before[k] - DRUGS[k].num * perBox(DRUGS[k]), k)
  assert.equal(await stockOf(DRUGS.azithromycin), before.azithromycin)
  assert.equal(await stockOf(HERB), before.herb - HERB.num * HERB.doses)
  const lines = await linesOf(record)
  const status = (n) => Number(lines.find((l) => l.projectName === n).status)
  assert.deepEqual(
    [DRUGS.amoxicillin.name, DRUGS.cefixime.name, DRUGS.azithromycin.name, HERB.name].map(status),
    [2, 2, 1, 2],
  )
  const amoxicillin = lines.find((l) => l.projectName === DRUGS.amoxicillin.name)
  assert.deepEqual(amoxicillin.traceCodeList.map((c) => c.traceCode).sort(), CODES)
  assert.equal(Number((await recordOf(record)).dispenseStatus), 1)

  // The last drug goes too, through the API, so the record is 已发药 and can take returns.
  await call('POST', '/dispense-api/v1/dispense/dispenseDrug', {
    dispenseId: record,
    dispenseProjectIds: [lines.find((l) => l.projectName === DRUGS.azithromycin.name).id],
  })
  const afterDispense = await stockOf(DRUGS.amoxicillin)

  await withPage(t, async (page, problems) => {
    await adminPage(page, PAGE)
    await chooseRecord(page, name, '已发药')
    await page.locator('.dispensing-page__bar button', { hasText: '退药' }).click()
    const back = dialog(page, '退药')
    const row = (n) => back.locator('.el-table__body tr', { hasText: n }).first()
    // 7 doses of 10 克: 70 can come back.
    assert.deepEqual((await row(HERB.name).locator('td').allInnerTexts()).map((s) => s.trim()).slice(6, 8), [
      '70',
      '0',
    ])
    // One box of the first drug, named by the code picked from those kept on its line.
    await row(DRUGS.amoxicillin.name).getByRole('button', { name: '追溯码' }).click()
    const picker = dialog(page, '追溯码')
    await picker
      .locator('.el-table__body tr', { hasText: CODES[0] })
      .getByRole('button', { name: '添加' })
      .click()
    await picker.locator('.source-code__chosen', { hasText: CODES[0] }).waitFor()
    await picker.locator('.pub_dialog-ok').click()
    await picker.waitFor({ state: 'hidden' })
    assert.equal(await row(DRUGS.amoxicillin.name).locator('.return-modal__count input').inputValue(), '1')
    await back.locator('.pub_dialog-ok').click()
    await shown(page, '操作成功')
    await back.waitFor({ state: 'hidden' })
    assert.deepEqual(pageProblems(problems), [])
  })

  assert.equal(await stockOf(DRUGS.amoxicillin), afterDispense + perBox(DRUGS.amoxicillin))
  const returned = (await linesOf(record)).find((l) => l.projectName === DRUGS.amoxicillin.name)
  assert.equal(Number(returned.returnNum), 1)
  const kept = await call(
    'GET',
    `/charge-api/v1/charge/project/traceCode/list?projectId=${returned.sourceId}`,
  )
  assert.deepEqual(kept.map((c) => [c.traceCode, Number(c.returnFlag)]).sort(), [
    [CODES[0], 1],
    [CODES[1], 0],
  ])
  assert.equal(
    sql(`SELECT status || ' ' || drug_return_num FROM charge_lines WHERE id = ${Number(returned.sourceId)}`),
    '8 1000',
  )

  // Everything else comes back: each batch holds exactly what it held before the bill.
  await returnTheRest(record)
  given.splice(given.indexOf(record), 1)
  for (const [k, d] of [...Object.entries(DRUGS), ['herb', HERB]])
    assert.equal(await stockOf(d), before[k], k)
  assert.equal(Number((await recordOf(record)).dispenseStatus), 3)
})

test('a bill paid with 同时发药 arrives dispensed', async (t) => {
  const drug = DRUGS.cefixime
  const before = await stockOf(drug)
  const { name, record } = await paidBill({ dispenseNow: true, drugs: [drug], herb: false })
  given.push(record)
  assert.equal(await stockOf(drug), before - drug.num * perBox(drug))
  await withPage(t, async (page) => {
    await adminPage(page, PAGE)
    await chooseRecord(page, name, '已发药')
    await page.locator('.dispense-users__item.is-active', { hasText: '已发药' }).waitFor()
    await page.locator('.dispensing-page__bar button', { hasText: '退药' }).waitFor()
    assert.equal(await page.locator('.dispensing-page__bar button', { hasText: /^发药$/ }).count(), 0)
    assert.equal(await page.locator('.dispense-group .el-checkbox').count(), 0)
  })
})
