// The order panel against the worker's own business server, on a stay made here with three drip
// orders of the inpatient pharmacy written through the doctor station's create call. The doctor,
// on the real doctor station: grouping refused for a drip speed and for rows apart, a free-text
// order written and everything submitted. The nurse, on the panel as the nursing station will hold
// it: the check with one rejection, the day's processing, the processing time moved within the
// start day (never before the start) and the record of the server's execution.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, login, residentId, shown, storeSession, typeDate, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'

const API = '/inpatient-api/v1/inpatient'
const tag = Date.now().toString(36).slice(-4)
const NAME = `医嘱${tag}`
const ADVICE = `卧床休息${tag}`
let doctor
let nurse
let hospital
let stay

const pad = (n) => String(n).padStart(2, '0')
const day = (offset) => {
  const d = new Date()
  d.setDate(d.getDate() + offset)
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}
/** The start of every submitted order: yesterday 08:30. */
const START = `${day(-1)} 08:30:00`

const drip = (name, batchNo, ivgtt, unit, skin = 0) => ({
  admissionId: stay,
  orderMode: 1,
  orderSubType: 1,
  orderType: 1,
  orderName: name,
  inventoryId: Number(sql(`SELECT id FROM inventory_batch WHERE batch_no = '${batchNo}'`)),
  administration: JSON.stringify({
    approach: '静滴(ivgtt)',
    frequency: '1次/日(qd)',
    ivgtt,
    dose: 1,
    doseUnit: unit,
  }),
  count: 1,
  countUnit: unit,
  skin,
  price: 1,
})

before(async () => {
  const admin = await login('admin')
  doctor = await login('wangjg')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`))[0]
  const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
    name: NAME,
    idCard: residentId('19700101'),
    gender: 1,
    birthday: '1970-01-01',
    mobile: '13900005555',
  })
  await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
    patientId: patient.id,
    patientName: NAME,
    idCard: patient.idCard,
    paymentType: '07',
    deptId: String(dept.id),
    wardId: String(ward.id),
    admissionDate: `${day(-3)} 08:00:00`,
    admissionStatus: '1',
    admissionType: '1',
    diagnosisType: '1',
    relatedDiagJson: '[]',
    inStatus: '0',
    infectiousFlag: 0,
    printCarry: 0,
    inpatientStatus: 1,
  })
  stay = Number(sql(`SELECT id FROM admissions WHERE patient_id = ${Number(patient.id)}`))
  await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/createOrder`, [
    drip('0.9%氯化钠注射液', 'B2401233', '20滴/分', '袋'),
    drip('5%葡萄糖注射液', 'B2504234', '30滴/分', '瓶'),
    drip('注射用头孢曲松钠', 'B2407236', '40滴/分', '瓶', 1),
  ])
})

/** The stay's orders as the server lists them, by name. */
async function listed() {
  const list = await storeCall(nurse, hospital, 'POST', `${API}/nursingStation/order/pageOrderList`, {
    admissionId: stay,
    orderMode: 1,
    pageNum: 1,
    pageSize: 100,
  })
  return Object.fromEntries(list.list.map((o) => [o.orderName, o]))
}

const tableRows = (page) => page.locator('.order-table .el-table__body-wrapper tbody tr')
const rowOf = (page, text) => tableRows(page).filter({ hasText: text })
const tick = (row) => row.locator('.el-checkbox').first().click()
const groupMessage = (page) => page.locator('.order-panel__group-message')

async function closeGroupMessage(page) {
  await page.locator('.order-dialog:visible .el-button--primary', { hasText: '确定' }).click()
  await groupMessage(page).waitFor({ state: 'hidden' })
}

test('the doctor is refused a group for a drip speed and for rows apart, writes a free text and submits', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, doctor, hospital, '/doctor-m/clinical-care')
    await page.locator('.patient-list-panel__search input').fill(NAME)
    await page.locator('.patient-list-panel__search input').press('Enter')
    await page.locator('.patient-row', { hasText: NAME }).click()
    await rowOf(page, '注射用头孢曲松钠').waitFor()
    assert.equal(await tableRows(page).count(), 3)

    // Three adjacent rows alike but for their drip speed: the message names 【滴速】 alone.
    for (let i = 0; i < 3; i++) await tick(tableRows(page).nth(i))
    const group = page.locator('.clinical-care-page__group')
    assert.equal(await group.innerText(), '分组')
    await group.click()
    assert.equal(
      await groupMessage(page).innerText(),
      '所选分组项目【滴速】不一致，无法进行分组，请检查修改后重试！',
    )
    await closeGroupMessage(page)

    // Rows 1 and 3 are apart.
    await tick(tableRows(page).nth(1))
    await group.click()
    assert.equal(await groupMessage(page).innerText(), '分组需选择相邻的2条以上医嘱，请重新选择后再分组！')
    await closeGroupMessage(page)
    // One row: nothing to group.
    await tick(tableRows(page).nth(2))
    assert.ok(await group.isDisabled())
    await tick(tableRows(page).nth(0))

    // A free-text order; a text of blanks only is not sent.
    await page.locator('.order-bottom-bar__text-switch').click()
    const advice = page.locator('.order-bottom-bar__advice textarea')
    await advice.fill('   ')
    await advice.press('Enter')
    await advice.fill(ADVICE)
    await advice.press('Enter')
    await shown(page, '医嘱创建成功')
    await rowOf(page, ADVICE).waitFor()
    assert.equal(await advice.inputValue(), '')

    // Everything submitted by the doctor, starting yesterday 08:30.
    for (let i = 0; i < 4; i++) await tick(tableRows(page).nth(i))
    await page.locator('.clinical-care-page__submit').click()
    const dialog = page.locator('.order-action-dialog')
    await dialog.locator('.order-action__unlock').click()
    const submitted = page.waitForRequest((r) => r.url().endsWith('/doctorStation/submit'))
    await typeDate(dialog.locator('.order-action__time input'), START)
    await dialog.locator('.order-action__primary').click()
    const body = JSON.parse((await submitted).postData())
    assert.equal(body.startTime, START)
    assert.equal(String(body.submitDoctorId), String(doctor.userId))
    assert.equal(body.orderIds.length, 4)
    await shown(page, '提交成功')
    await page.waitForFunction(() =>
      [...document.querySelectorAll('.order-table .el-table__body-wrapper tbody tr')].every((r) =>
        r.textContent.includes('待核对'),
      ),
    )

    // A 护理级别: written, submitted, then replaced by another only after the question, which
    // stops the saved one.
    const nursing = page.locator('.nursing-order-dialog')
    const level = nursing.locator('.nursing-order__row', { hasText: '护理级别' })
    await page.locator('.order-bottom-bar__nursing').click()
    await level.locator('.nursing-order__option', { hasText: '一级护理' }).click()
    await nursing.locator('.nursing-order__confirm').click()
    await shown(page, '护理医嘱创建成功')
    await page.locator('.patient-header', { hasText: '一级护理' }).waitFor()
    const first = rowOf(page, '一级护理')
    await tick(first)
    await page.locator('.clinical-care-page__submit').click()
    await dialog.locator('.order-action__primary').click()
    await shown(page, '提交成功')
    await first.filter({ hasText: '待核对' }).waitFor()

    await page.locator('.order-bottom-bar__nursing').click()
    await level.locator('.nursing-order__current', { hasText: '一级护理' }).waitFor()
    await level.locator('.nursing-order__option', { hasText: '二级护理' }).click()
    const question = page.locator('.el-message-box', { hasText: '医嘱提示' })
    assert.equal(
      await question.locator('.el-message-box__message').innerText(),
      '是否停止当前【一级护理】并新增一条【二级护理】医嘱！',
    )
    const stopped = page.waitForRequest((r) => r.url().endsWith('/nursingStation/order/stop'))
    await question.locator('.el-button--primary').click()
    await stopped
    await shown(page, '停止成功')
    await nursing.locator('.nursing-order__confirm').click()
    await shown(page, '护理医嘱创建成功')
    await page.locator('.patient-header', { hasText: '二级护理' }).waitFor()
  })
  const orders = await listed()
  assert.deepEqual(
    [ADVICE, '0.9%氯化钠注射液', '5%葡萄糖注射液', '注射用头孢曲松钠'].map((n) => [
      orders[n].status,
      orders[n].startTime,
    ]),
    Array(4).fill([1, START]),
  )
  assert.equal(orders['一级护理'].status, 7)
  assert.equal(orders['二级护理'].status, 0)
})

async function openNursePanel(page) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, nurse)
  await page.evaluate((s) => sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(s)), hospital)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=order-panel&id=${stay}&source=nurse`)
  await rowOf(page, ADVICE).waitFor()
}

const checkRows = (page) => page.locator('.check-order-table .el-table__body-wrapper tbody tr')

test('the nurse checks, rejects one, processes the day, moves a processing time and reads the record', async (t) => {
  await withPage(t, async (page) => {
    await openNursePanel(page)
    // The doctor's rows: no box, no act, a grey row.
    const doctors = rowOf(page, '5%葡萄糖注射液')
    assert.match(await doctors.getAttribute('class'), /doctor-order-row/)
    assert.equal(await doctors.locator('.el-checkbox').isVisible(), false)
    assert.equal(await doctors.locator('.order-table__action').count(), 0)

    await page.locator('#order-panel-check').click()
    await page.locator('.pub_dialog-title', { hasText: '医嘱核对' }).waitFor()
    await checkRows(page).nth(3).waitFor()
    await checkRows(page).filter({ hasText: '5%葡萄糖注射液' }).locator('.check-order-table__reject').click()
    await page.locator('.reject-reason__text textarea').fill('滴速请确认')
    await page.locator('.reject-reason__ok').click()
    await shown(page, '驳回成功')
    await page.waitForFunction(
      () => document.querySelectorAll('.check-order-table .el-table__body-wrapper tbody tr').length === 3,
    )
    for (let i = 0; i < 3; i++) await checkRows(page).nth(i).locator('.el-checkbox').click()
    await page.locator('.check-order__pass').click()
    await page.locator('.order-action__primary', { hasText: '核对' }).click()
    await shown(page, '核对通过成功，共 3 条')

    // The day's executions: the free text (drugs wait for the pharmacy's audit first).
    await page.locator('.check-order__tab--process').click()
    await checkRows(page).filter({ hasText: ADVICE }).waitFor()
    await page.locator('.check-order__all').click()
    await page.locator('.check-order__process').click()
    await page.locator('.order-action__primary', { hasText: '处理' }).click()
    await shown(page, /处理成功，共 \d+ 条/)
    await page.keyboard.press('Escape')
    await page.locator('.pub_dialog-title', { hasText: /医嘱/ }).waitFor({ state: 'hidden' })

    const advice = rowOf(page, ADVICE)
    await advice.filter({ hasText: '已处理' }).waitFor()
    assert.ok((await rowOf(page, '5%葡萄糖注射液').innerText()).includes('已驳回'))

    // The processing time: the picker refuses the days before the start day and, on the start day,
    // the hours before 08:00; a time within the start day after the start is kept.
    await advice.locator('.order-table__process-time').click()
    const dialog = page.locator('.process-time-dialog')
    await dialog.waitFor()
    const input = dialog.locator('.process-time-dialog__picker input')
    await typeDate(input, `${day(-1)} 09:15`)
    await input.click()
    const panel = page.locator('.el-picker__popper:visible')
    await panel.locator('td.available.current, td.current').first().waitFor()
    const before = await panel.locator('td.disabled').count()
    assert.ok(before > 0, 'days before the start day are refused')
    await panel.locator('.el-date-picker__editor-wrap input').last().click()
    const hours = panel.locator('.el-time-spinner__wrapper').first().locator('.el-time-spinner__item')
    await hours.first().waitFor()
    for (let h = 0; h < 8; h++) assert.match(await hours.nth(h).getAttribute('class'), /is-disabled/)
    assert.doesNotMatch(await hours.nth(9).getAttribute('class'), /is-disabled/)
    // Closed without a choice: the typed time stays.
    await page.locator('.process-time-dialog .dialog-header__title').click()
    await panel.first().waitFor({ state: 'hidden' })
    await dialog.locator('.process-time-dialog__ok').click()
    await shown(page, '处理时间修改成功')

    // The skin test of the checked drug, sent as the text 1.
    await rowOf(page, '注射用头孢曲松钠').locator('.order-table__skin', { hasText: '待皮试' }).click()
    const skin = page.locator('.skin-test-dialog')
    await skin.locator('.skin-test__result .el-radio', { hasText: '阳性' }).click()
    // The nurse preselected as herself once the staff list is in.
    await skin.locator('.skin-test__nurse .el-select__placeholder:not(.is-transparent)').waitFor()
    const sent = page.waitForRequest((r) => r.url().endsWith('/nursingStation/order/skinTest'))
    await skin.locator('.skin-test__ok').click()
    const body = JSON.parse((await sent).postData())
    assert.equal(body.skinTestResult, '1')
    await shown(page, '皮试结果上传成功')
    await rowOf(page, '注射用头孢曲松钠').locator('.order-table__skin', { hasText: '(+)阳性' }).waitFor()
  })
  let orders = await listed()
  assert.equal(orders[ADVICE].status, 5)
  assert.equal(orders[ADVICE].firstProcessTime, `${day(-1)} 09:15:00`)

  // Typed past the picker, a time before the start is refused by the server and nothing changes.
  await withPage(t, async (page) => {
    await openNursePanel(page)
    await rowOf(page, ADVICE).locator('.order-table__process-time').click()
    const dialog = page.locator('.process-time-dialog')
    await typeDate(dialog.locator('.process-time-dialog__picker input'), `${day(-1)} 07:10`)
    await dialog.locator('.process-time-dialog__ok').click()
    await page.locator('.el-message--error').first().waitFor()
  })
  orders = await listed()
  assert.equal(orders[ADVICE].firstProcessTime, `${day(-1)} 09:15:00`)

  // The record of the processed order: the server's execution, by the nurse who processed it.
  const executions = await storeCall(nurse, hospital, 'POST', `${API}/nursingStation/order/excOrderList`, {
    admissionId: stay,
    orderId: orders[ADVICE].id,
    pageNum: 1,
    pageSize: 1000,
  })
  assert.ok(executions.list.length >= 1)
  await withPage(t, async (page) => {
    await openNursePanel(page)
    await rowOf(page, ADVICE).locator('.order-table__record').click()
    const rows = page.locator('.record-dialog__table .el-table__body-wrapper tbody tr')
    await rows.first().waitFor()
    assert.equal(await rows.count(), executions.list.length)
    const processed = executions.list.find((e) => e.processor)
    assert.ok(processed, 'the server names the processing nurse')
    assert.ok((await page.locator('.record-dialog__table').innerText()).includes(processed.processor))
  })
})

test("the doctor's change dialog of the rejected order shows the nurse's reason", async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, doctor, hospital, '/doctor-m/clinical-care')
    await page.locator('.patient-list-panel__search input').fill(NAME)
    await page.locator('.patient-list-panel__search input').press('Enter')
    await page.locator('.patient-row', { hasText: NAME }).click()
    const rejected = rowOf(page, '5%葡萄糖注射液')
    await rejected.filter({ hasText: '已驳回' }).waitFor()
    await rejected.locator('.order-approach-cell').dblclick()
    const reason = page.locator('.drug-modify-dialog .drug-modify__reason')
    await reason.waitFor()
    assert.equal(await reason.innerText(), '驳回原因：滴速请确认')
  })
})
