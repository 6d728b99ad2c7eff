// The settlement office against the worker's own business server: a stay of the test's own ward with
// 1000.00 deposited gets a drug and a service billed by hand in two bills, finds them in the four fee
// tabs, is sealed, settled (its refund the deposit less what it used), recalled and unsealed by the
// server's state machine; the deposit tab empties on a patient change before the new answer.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, storeCall } from './login-helpers.mjs'
import { pickFrom } from './doctor-station-helpers.mjs'
import { choose } from './settlement-helpers.mjs'

const PATH = '/inpatient-m/settlement'
const API = '/inpatient-api/v1/inpatient'
let admin
let hospital
let dept
let ward
const tag = Date.now().toString(36).slice(-4)
let serial = 0

before(async () => {
  admin = await login('admin')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const name = `结算病区${tag}`
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name,
    status: '1',
    building: '住院楼',
    floors: '["1"]',
    relatedDeptIds: [String(dept.id)],
  })
  ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`)).find((w) => w.name === name)
  assert.ok(ward)
})

/** A stay of the test's ward with `deposit` yuan received; answers {id, name}. */
async function ownStay(deposit) {
  const name = `结算${tag}${'甲乙丙丁'[serial++ % 4]}`
  const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
    name,
    idCard: residentId('19750505'),
    gender: 1,
    birthday: '1975-05-05',
    mobile: '13900004444',
  })
  await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
    patientId: patient.id,
    patientName: name,
    idCard: patient.idCard,
    paymentType: '07',
    deptId: String(dept.id),
    wardId: String(ward.id),
    admissionDate: '2026-12-01 09:00:00',
    admissionStatus: '1',
    admissionType: '1',
    diagnosisType: '1',
    relatedDiagJson: '[]',
    inStatus: '0',
    infectiousFlag: 0,
    printCarry: 0,
    inpatientStatus: 1,
  })
  const page = await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/page`, {
    condition: name,
    pageNum: 1,
    pageSize: 10,
  })
  const id = page.list[0].id
  if (deposit)
    await storeCall(admin, hospital, 'POST', `${API}/inpatientPrepayRecord/save`, {
      inpatientAdmissionId: id,
      amount: deposit,
      changeType: '0',
      type: '0',
      payType: '1',
      printReceipt: 0,
    })
  return { id, name }
}

async function choosePatient(page, name) {
  const search = page.locator('.patient-list-panel__search input')
  await search.fill(name)
  await search.press('Enter')
  await page.locator('.patient-row', { hasText: name }).click()
  await page.locator('.settlement-page').waitFor()
}

const action = (page, key) => page.locator(`.fee-action-buttons__${key}`)
const footerTab = (page, label) =>
  page.locator('.patient-list-panel__tabs .el-radio-button', { hasText: label }).click()
const feeTab = (page, label) =>
  page.locator('.settlement-page__tabs .el-tabs__item', { hasText: label }).click()
const info = (id) => storeCall(admin, hospital, 'GET', `${API}/settlement/info/${id}`)

async function setTime(bill, text) {
  const input = bill.locator('.billing-dialog__time input')
  await input.click()
  await input.fill(text)
  await input.press('Enter')
}

test('two bills booked, shown in every fee tab; sealed, settled, recalled and unsealed', async (t) => {
  const stay = await ownStay(1000)
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, PATH)
    await choosePatient(page, stay.name)

    await action(page, 'billing').click()
    const dialog = page.locator('.billing-dialog')
    await dialog.waitFor()
    const first = dialog.locator('.billing-dialog__bill').nth(0)
    await setTime(first, '2026-12-17 09:00')
    await pickFrom(page, first.locator('.drug-search input'), '阿莫西林', '阿莫西林胶囊')
    await dialog.locator('.billing-dialog__add').click()
    const second = dialog.locator('.billing-dialog__bill').nth(1)
    await choose(page, '.billing-dialog__bill:nth-of-type(2) .stock-search-bar__type', '服务')
    await pickFrom(page, second.locator('.drug-search input'), '腹部彩色', '腹部彩色多普勒超声')
    await dialog.locator('.billing-dialog__count', { hasText: '共 2 项/2 单' }).waitFor()
    await dialog.locator('.billing-dialog__save').click()
    await shown(page, '"新增单据2"请选择记账时间')
    await setTime(second, '2026-12-17 10:00')
    await dialog.locator('.billing-dialog__save').click()
    // The dialog closes once the bills are booked; only then is the stay's used amount read.
    await dialog.waitFor({ state: 'hidden' })
    const used = (await info(stay.id)).usedAmount
    assert.ok(used > 150, `used ${used}`)
    await shown(page, `记账成功，共 2 项/2 单，金额 ${used.toFixed(2)} 元`)

    for (const label of ['按项目汇总', '按收费明细']) {
      await feeTab(page, label)
      await page.locator('.settlement-page__content .el-table__row', { hasText: '阿莫西林胶囊' }).waitFor()
      await page
        .locator('.settlement-page__content .el-table__row', { hasText: '腹部彩色多普勒超声' })
        .waitFor()
    }
    await feeTab(page, '按项目分类')
    await page.locator('.fee-groups__first li', { hasText: '药品' }).waitFor()
    await page.locator('.fee-by-category__item', { hasText: '阿莫西林胶囊' }).waitFor()
    await page.locator('.fee-groups__first li', { hasText: '服务' }).click()
    await page.locator('.fee-by-category__item', { hasText: '腹部彩色多普勒超声' }).waitFor()
    await feeTab(page, '按日期汇总')
    await page.locator('.fee-groups__first li', { hasText: '2026-12-17' }).waitFor()
    await page.locator('.fee-by-date__receipt', { hasText: 'JZ' }).waitFor()

    await action(page, 'close').click()
    const settle = page.locator('.settlement-action-dialog')
    await settle.locator('.settlement-action-dialog__submit', { hasText: '封账出院' }).click()
    await shown(page, '封账成功')
    assert.equal((await info(stay.id)).settlementStatus, 2)

    await footerTab(page, '待结算')
    await action(page, 'settle').click()
    const refund = (1000 - used).toFixed(2)
    await settle.locator('.settlement-action-dialog__refundAmount', { hasText: `¥${refund}` }).waitFor()
    await settle.locator('.settlement-action-dialog__submit', { hasText: '确认结算' }).click()
    await shown(page, '结算成功')
    assert.equal((await info(stay.id)).settlementStatus, 3)

    // 已结算 lists the month's discharges; the stay is still in hospital, so the range goes.
    await footerTab(page, '已结算')
    await page.locator('.patient-list-panel__range').hover()
    await page.locator('.patient-list-panel__range .el-range__close-icon').click()
    await choosePatient(page, stay.name)
    await action(page, 'recall').click()
    await settle.locator('.settlement-action-dialog__submit', { hasText: '确认召回' }).click()
    await shown(page, '召回成功')
    await footerTab(page, '待结算')
    await choosePatient(page, stay.name)
    await action(page, 'unseal').click()
    await settle.locator('.settlement-action-dialog__submit', { hasText: '封账召回' }).click()
    await shown(page, '解封成功')
    assert.equal((await info(stay.id)).settlementStatus, 1)
  })
})

test("a patient change empties the deposit tab before the new patient's answer", async (t) => {
  const rich = await ownStay(880)
  const other = await ownStay(0)
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, PATH)
    await choosePatient(page, rich.name)
    await feeTab(page, '预交款')
    await page.locator('.prepay-panel .el-table__row', { hasText: '880.00' }).waitFor()
    let release
    const held = new Promise((r) => (release = r))
    await page.route(`**/inpatientPrepayAccount/${other.id}`, async (route) => {
      await held
      await route.continue()
    })
    await choosePatient(page, other.name)
    await page.locator('.prepay-panel .el-table__empty-text').waitFor()
    assert.equal(await page.locator('.prepay-panel .el-table__row').count(), 0)
    release()
  })
})
