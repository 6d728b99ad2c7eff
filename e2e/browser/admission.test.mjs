// The admission office against the real business server: a stay admitted through 建档 with a
// first diagnosis and numbered by the server; the fields a numbered stay and a stay with a bed
// keep; the row actions of pending stays; deposits received and refunded. Every stay and patient
// here is the test's own.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'
import { choose } from './settlement-helpers.mjs'

const PATH = '/inpatient-m/admission'
const API = '/inpatient-api/v1/inpatient'
let admin
let hospital
let dept
let ward
let serial = 0
const fresh = (prefix) => `${prefix}${'甲乙丙丁戊己庚辛'[serial++ % 8]}${Date.now().toString(36).slice(-4)}`

before(async () => {
  admin = await login('admin')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const name = fresh('入院病区')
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

/** A patient of the hospital and a stay of hers, made through the API; answers the stay. */
async function ownStay({ inpatientStatus = 1 } = {}) {
  const name = fresh('住院')
  const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
    name,
    idCard: residentId('19800312'),
    gender: 2,
    birthday: '1980-03-12',
    mobile: '13900002222',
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
    inpatientStatus,
  })
  const page = await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/page`, {
    condition: name,
    pageNum: 1,
    pageSize: 10,
  })
  const stay = page.list.find((a) => (a.patientDetail?.name ?? a.patientName) === name)
  assert.ok(stay, `${name}'s stay is listed`)
  return { ...stay, name }
}

const deposit = (stay, amount) =>
  storeCall(admin, hospital, 'POST', `${API}/inpatientPrepayRecord/save`, {
    inpatientAdmissionId: stay.id,
    inpatientNo: stay.inpatientNo,
    amount,
    payType: '1',
    printReceipt: false,
    changeType: '0',
    type: '0',
  })

/** A booked fee of `yuan` on the stay, as the ward screens will book them. */
function bookFee(stay, yuan) {
  const fen = Math.round(yuan * 100)
  sql(
    `INSERT INTO inpatient_fee_lines (admission_id, source, bill_no, fee_time, item_kind, service_id, item_name,
       quantity, unit_price, amount, status, user_id, created_at)
     VALUES (${Number(stay.id)}, 'bill', 'T${Date.now()}${serial++}', '2026-12-02 10:00:00', 'service', 1, '床位费',
       1000, ${fen * 100}, ${fen}, 1, ${Number(admin.userId)}, '2026-12-02 10:00:00')`,
  )
}

async function openPage(page) {
  await openInStore(page, admin, hospital, PATH)
  await page.locator('.admission-table').waitFor()
}

async function search(page, text) {
  await page.locator('.filter-condition input').fill(text)
  await page.locator('.admission-search').click()
  const row = page.locator('.admission-table .el-table__body tr', { hasText: text })
  await row.first().waitFor()
  return row.first()
}

// The table's fixed action column is drawn in a copy of its own; its buttons are the visible ones.
const action = (page, name, label) =>
  page
    .locator('.admission-table .el-table__body tr', { hasText: name })
    .getByRole('button', { name: label, exact: true })

const dialog = (page, title) =>
  page.locator('.pub_dialog', { has: page.locator('.pub_dialog-title', { hasText: title }) }).last()

test('a stay admitted through 建档 with a first diagnosis is numbered by the server', async (t) => {
  await withPage(t, async (page) => {
    await openPage(page)
    await page.locator('.admission-new').click()
    const d = dialog(page, '入院登记')
    await d.waitFor()
    await d.locator('.admission-archive').click()
    const archive = dialog(page, '患者建档')
    await archive.waitFor()
    const name = fresh('建档')
    const idCard = residentId('19900307')
    await archive.locator('.archive-name input').fill(name)
    await archive.locator('.archive-idcard input').fill(idCard)
    await archive.locator('.archive-mobile input').fill('13900003333')
    await archive.locator('.pub_dialog-ok').click()
    await shown(page, '建档成功')
    await archive.waitFor({ state: 'hidden' })
    assert.equal(await d.locator('.patient-search__input input').inputValue(), name)
    assert.equal(await d.locator('.admission-idcard input').inputValue(), idCard)

    await choose(page, '.admission-payment', '自费')
    await choose(page, '.admission-dept', dept.departmentName)
    await choose(page, '.admission-ward', ward.name)
    const [condition] = await storeCall(admin, hospital, 'GET', '/dict-api/v1/dict/items/RC005')
    await choose(page, '.admission-condition', condition.text)
    await choose(page, '.admission-route', '门诊')
    await d.locator('.admission-diag').click()
    const picker = dialog(page, '选择西医诊断')
    await picker.waitFor()
    await picker.locator('.el-table__body tr').first().click()
    await picker.getByRole('button', { name: '添加' }).click()
    await picker.waitFor({ state: 'hidden' })
    assert.notEqual(await d.locator('.admission-diag input').inputValue(), '')

    await d.locator('.pub_dialog-ok').first().click()
    await shown(page, '新增成功')
    await d.waitFor({ state: 'hidden' })
    const row = await search(page, name)
    const listed = await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/page`, {
      condition: name,
      pageNum: 1,
      pageSize: 10,
    })
    const stay = listed.list[0]
    assert.equal(Number(stay.inpatientStatus), 1)
    assert.ok(stay.inpatientNo, 'the server numbered the stay')
    assert.notEqual(JSON.parse(stay.relatedDiagJson ?? '[]').length, 0)
    await row.locator('td', { hasText: stay.inpatientNo }).waitFor()
  })
})

test('a numbered stay and a stay with a bed keep their fields; only pending stays offer 登记 and 删除', async (t) => {
  const numbered = await ownStay()
  const bedded = await ownStay()
  sql(`UPDATE admissions SET bed_status = '2' WHERE id = ${Number(bedded.id)}`)
  const pending = await ownStay({ inpatientStatus: 0 })
  await withPage(t, async (page) => {
    await openPage(page)
    const disabled = (d, cls) => d.locator(`${cls} .el-select__wrapper.is-disabled`).count()

    await search(page, numbered.name)
    await action(page, numbered.name, '修改').click()
    let d = dialog(page, '修改住院登记')
    await d.waitFor()
    await d.locator('.admission-dept .el-select__selected-item', { hasText: dept.departmentName }).waitFor()
    await d.locator('.admission-ward .el-select__selected-item', { hasText: ward.name }).waitFor()
    for (const cls of ['.admission-dept', '.admission-ward', '.admission-condition'])
      assert.equal(await disabled(d, cls), 1, `${cls} is locked once numbered`)
    assert.ok(await d.locator('.admission-date input').isDisabled())
    for (const cls of ['.admission-payment', '.admission-route'])
      assert.equal(await disabled(d, cls), 0, `${cls} stays open without a bed`)
    assert.equal(await action(page, numbered.name, '登记').count(), 0)
    assert.equal(await action(page, numbered.name, '删除').count(), 0)
    await d.locator('.pub_dialog-close').click()
    await d.waitFor({ state: 'hidden' })

    await search(page, bedded.name)
    await action(page, bedded.name, '修改').click()
    d = dialog(page, '修改住院登记')
    await d.waitFor()
    await d.locator('.admission-payment .el-select__selected-item', { hasText: '自费' }).waitFor()
    for (const cls of ['.admission-payment', '.admission-route'])
      assert.equal(await disabled(d, cls), 1, `${cls} is locked once a bed is assigned`)
    await d.locator('.pub_dialog-close').click()
    await d.waitFor({ state: 'hidden' })

    await search(page, pending.name)
    await action(page, pending.name, '登记').waitFor()
    await action(page, pending.name, '删除').waitFor()
    assert.equal(await action(page, pending.name, '修改').count(), 0)
    assert.equal(await action(page, pending.name, '预交款').count(), 0)
    await action(page, pending.name, '删除').click()
    await page
      .locator('.el-message-box', { hasText: `确定要删除【${pending.name}】的入院住院数据吗？` })
      .waitFor()
    await page.locator('.el-message-box').getByRole('button', { name: '确定' }).click()
    await shown(page, '删除成功')
  })
})

/** Opens the deposit account of the stay and waits for its figures. */
async function openAccount(page, stay, total) {
  await search(page, stay.name)
  await action(page, stay.name, '预交款').click()
  const d = dialog(page, '预交款管理')
  await d.waitFor()
  await d.locator('.prepay-total', { hasText: `预交总额：${total}元` }).waitFor()
  return d
}

test('a deposit of 50 on a balance of 200 shows 250.00; 0 and -5 are not sent', async (t) => {
  const stay = await ownStay()
  await deposit(stay, 200)
  await withPage(t, async (page) => {
    const sent = []
    page.on('request', (r) => {
      if (r.url().includes('/inpatientPrepayRecord/save')) sent.push(r.postDataJSON())
    })
    await openPage(page)
    const d = await openAccount(page, stay, '200.00')
    await d.locator('.prepay-title, .pub_dialog-title', { hasText: stay.name }).first().waitFor()
    await d.locator('.prepay-receive').click()
    const receive = dialog(page, '收预交款')
    await receive.waitFor()
    const amount = receive.locator('.prepay-amount input')

    await amount.fill('-5')
    await amount.blur()
    await page.waitForFunction(() => document.querySelector('.prepay-amount input')?.value === '0.00')
    await receive.locator('.pub_dialog-ok').click()
    await amount.fill('')
    await amount.blur()
    await receive.locator('.pub_dialog-ok').click()
    assert.equal(sent.length, 0)
    assert.ok(await receive.isVisible())

    await amount.fill('50')
    await amount.blur()
    await receive.locator('.prepay-after', { hasText: '250.00' }).waitFor()
    assert.equal(await receive.locator('.prepay-capital input').inputValue(), '伍拾元整')
    await receive.locator('.pub_dialog-ok').click()
    await shown(page, '操作成功')
    await d.locator('.prepay-total', { hasText: '预交总额：250.00元' }).waitFor()
    await d.locator('.prepay-balance', { hasText: '余额：250.00元' }).waitFor()
    assert.equal(sent.length, 1)
    assert.equal(Number(sent[0].amount), 50)
    assert.equal(String(sent[0].changeType), '0')
    assert.equal(sent[0].inpatientAdmissionId, stay.id)
  })
})

test('a refund asks for what the stay has not used and sends it; nothing used up means nothing to refund', async (t) => {
  const partly = await ownStay()
  await deposit(partly, 1000)
  bookFee(partly, 400)
  const spent = await ownStay()
  await deposit(spent, 1000)
  bookFee(spent, 1000)
  await withPage(t, async (page) => {
    const sent = []
    page.on('request', (r) => {
      if (r.url().includes('/inpatientPrepayRecord/save')) sent.push(r.postDataJSON())
    })
    await openPage(page)
    let d = await openAccount(page, partly, '1000.00')
    await d.locator('.prepay-used', { hasText: '已用金额：400.00元' }).waitFor()
    await d.locator('.prepay-refund').click()
    const box = page.locator('.el-message-box', { hasText: '当前预交款可退款金额为' })
    await box.locator('.prepay-refund-amount', { hasText: '¥600.00' }).waitFor()
    await box.getByRole('button', { name: '确认' }).click()
    await shown(page, '退款成功')
    assert.equal(sent.length, 1)
    assert.equal(Number(sent[0].amount), -600)
    assert.equal(String(sent[0].changeType), '1')
    await d.locator('.prepay-total', { hasText: '预交总额：400.00元' }).waitFor()
    await d.locator('.prepay-records .prepay-refund-row').waitFor()
    await d.locator('.pub_dialog-close').first().click()
    await d.waitFor({ state: 'hidden' })

    d = await openAccount(page, spent, '1000.00')
    await d.locator('.prepay-used', { hasText: '已用金额：1000.00元' }).waitFor()
    await d.locator('.prepay-refund').click()
    await shown(page, '当前没有可退款金额')
    assert.equal(sent.length, 1)
  })
})
