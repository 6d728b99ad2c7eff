// The batch execution page against the worker's own business server. A ward of 内科 and three
// stays in it are made here: 甲 and 乙 each with a doctor's 肌肉注射 (2 次), 甲 also with a free-text
// order, all passed by the nurse's check so that their executions of the day wait for processing;
// 丙 has no order, so the tree of the process tab leaves it out. The tree ticks and the cards, an
// empty list, processing both patients' executions in one go (which books each service's fee), and
// then the status choice of the finished tab.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'

const PATH = '/nurse-m/batch-execution'
const API = '/inpatient-api/v1/inpatient'
const tag = Date.now().toString(36).slice(-4)
const nameOf = (key) => `批量${tag}${key}`
let admin
let doctor
let nurse
let hospital
/** key → stay id */
const stays = {}

const pad = (n) => String(n).padStart(2, '0')
function now() {
  const d = new Date()
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
}
const today = () => now().slice(0, 10)

async function makeStay(key, dept, ward) {
  const name = nameOf(key)
  const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
    name,
    idCard: residentId('19800101'),
    gender: 1,
    birthday: '1980-01-01',
    mobile: '13900005555',
  })
  await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
    patientId: patient.id,
    patientName: name,
    idCard: patient.idCard,
    paymentType: '07',
    deptId: String(dept.id),
    wardId: String(ward.id),
    admissionDate: `${today()} 00:00:00`,
    admissionStatus: '1',
    admissionType: '1',
    diagnosisType: '1',
    relatedDiagJson: '[]',
    inStatus: '0',
    infectiousFlag: 0,
    printCarry: 0,
    inpatientStatus: 1,
  })
  const listed = await storeCall(admin, hospital, 'POST', `${API}/nursingStation/pageNursingStation`, {
    detail: name,
    pageNum: 1,
    pageSize: 20,
  })
  stays[key] = listed.list[0].id
}

/** The doctor's orders of a stay, submitted, then passed by the nurse's check. */
async function orderFor(key, orders) {
  const admissionId = stays[key]
  await storeCall(
    doctor,
    hospital,
    'POST',
    `${API}/doctorStation/createOrder`,
    orders.map((o) => ({ admissionId, orderMode: 2, orderSubType: 1, ...o })),
  )
  const listed = await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/pageOrderList`, {
    admissionId,
    pageNum: 1,
    pageSize: 100,
  })
  const ids = listed.list.map((o) => o.id)
  await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/submit`, {
    orderIds: ids,
    startTime: now(),
    submitDoctorId: doctor.userId,
  })
  for (const id of ids)
    await storeCall(nurse, hospital, 'POST', `${API}/nursingStation/order/orderVerify`, { id, passed: true })
}

before(async () => {
  admin = await login('admin')
  doctor = await login('wangjg')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const wardName = `批量病区${tag}`
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name: wardName,
    status: '1',
    building: '批量楼',
    floors: '["1"]',
    relatedDeptIds: [String(dept.id)],
  })
  const ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`)).find((w) => w.name === wardName)
  for (const key of ['甲', '乙', '丙']) await makeStay(key, dept, ward)
  const service = Number(
    sql(
      `SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = ${Number(hospital.id)} ` +
        `AND json_extract(body, '$.projectName') = '肌肉注射'`,
    ),
  )
  // The price sent is not the price booked: the server takes the catalogue's 3.00.
  const injection = { orderType: 3, orderName: '肌肉注射', projectId: service, count: 2, price: 1 }
  await orderFor('甲', [injection, { orderType: 4, orderName: `嘱${tag}卧床休息` }])
  await orderFor('乙', [injection])
})

const treeRow = (page, key) =>
  page.locator('.el-tree-node__content', {
    has: page.locator(`.patient-tree__patient[data-id="${stays[key]}"]`),
  })
const cards = (page) => page.locator('.batch-execution__card')
const cardCount = (page, n) =>
  page.waitForFunction((m) => document.querySelectorAll('.batch-execution__card').length === m, n)
const treeTab = (page, label) =>
  page.locator('.patient-tree__tabs .el-radio-button', { hasText: label }).click()

/** The process tab with the tree narrowed to this file's stays; waits for `count` of them. */
async function openPage(page, count) {
  await openInStore(page, nurse, hospital, PATH)
  await page.locator('.patient-tree').waitFor()
  await page.locator('.batch-execution__tabs .el-tabs__item', { hasText: '处理' }).click()
  const search = page.locator('.patient-tree__search input')
  await search.fill(`批量${tag}`)
  await search.press('Enter')
  await page.waitForFunction((n) => document.querySelectorAll('.patient-tree__patient').length === n, count)
}

/** Ticks exactly the stays `keys` of the tree. */
async function tickOnly(page, keys) {
  for (const key of ['甲', '乙']) {
    const box = treeRow(page, key).locator('.el-checkbox')
    const on = (await box.getAttribute('class')).includes('is-checked')
    if (on !== keys.includes(key)) await box.click()
  }
}

test('two ticked patients show two cards; unticking the current one makes the other current', async (t) => {
  await withPage(t, async (page) => {
    await openPage(page, 2)
    // After the load the first patient is current and ticked alone.
    await cardCount(page, 1)
    const first = await cards(page).first().getAttribute('data-id')
    const [firstKey, other] = String(stays['甲']) === first ? ['甲', '乙'] : ['乙', '甲']
    await treeRow(page, other).locator('.el-checkbox').click()
    await cardCount(page, 2)

    await treeRow(page, firstKey).locator('.el-checkbox').click()
    await cardCount(page, 1)
    assert.equal(await cards(page).first().getAttribute('data-id'), String(stays[other]))
    await page.locator(`.patient-tree__patient.is-current[data-id="${stays[other]}"]`).waitFor()
  })
})

test('an empty list shows 暂无医嘱 and offers nothing to process', async (t) => {
  await withPage(t, async (page) => {
    await openPage(page, 2)
    await cards(page).first().locator('.el-table__body tbody tr').first().waitFor()
    const name = page.locator('.batch-execution__name input')
    await name.fill(`无此项目${tag}`)
    await name.press('Enter')
    await cards(page).first().locator('.el-table__empty-text', { hasText: '暂无医嘱' }).waitFor()
    assert.equal(await cards(page).first().locator('.el-table__body tbody tr').count(), 0)
    let sent = false
    page.on('request', (r) => {
      if (r.url().endsWith('/processOrder')) sent = true
    })
    await page.locator('.batch-execution__process').click()
    await shown(page, '请先选中要处理的医嘱')
    assert.equal(sent, false)
  })
})

test('处理 of two patients books each service fee; the free-text order books none', async (t) => {
  await withPage(t, async (page) => {
    await openPage(page, 2)
    await tickOnly(page, ['甲', '乙'])
    await cardCount(page, 2)
    // 甲's two executions and 乙's one, every row selected after the loads.
    const rowsOf = (key) => `.batch-execution__card[data-id="${stays[key]}"] .el-table__body tbody tr`
    await page.waitForFunction(
      ([a, b]) => document.querySelectorAll(a).length === 2 && document.querySelectorAll(b).length === 1,
      [rowsOf('甲'), rowsOf('乙')],
    )
    await page.locator('.batch-execution__process', { hasText: '处理' }).waitFor()
    await page.locator('.batch-execution .el-badge__content', { hasText: '3' }).waitFor()
    const sent = page.waitForRequest((r) => r.url().endsWith('/processOrder'))
    await page.locator('.batch-execution__process').click()
    const body = (await sent).postDataJSON()
    assert.equal(body.executeIds.length, 3, JSON.stringify(body))
    assert.equal(body.processUserId, Number(nurse.userId))
    await shown(page, '成功处理3条医嘱')
    // Every list asks again: nothing of theirs waits any more.
    await page.waitForFunction(
      ([a, b]) => document.querySelectorAll(a).length === 0 && document.querySelectorAll(b).length === 0,
      [rowsOf('甲'), rowsOf('乙')],
    )
  })

  for (const key of ['甲', '乙']) {
    const detail = await storeCall(nurse, hospital, 'GET', `${API}/nursingStation/${stays[key]}`)
    assert.equal(detail.feeInfo.usedFee, '6.00', `${key}: ${JSON.stringify(detail.feeInfo)}`)
  }
  const none = await storeCall(nurse, hospital, 'GET', `${API}/nursingStation/${stays['丙']}`)
  assert.equal(Number(none.feeInfo.usedFee), 0)

  // The nursing station's header shows the same figure.
  await withPage(t, async (page) => {
    await openInStore(page, nurse, hospital, '/nurse-m/nursing-station')
    const search = page.locator('.patient-list-panel__search input')
    await search.fill(nameOf('甲'))
    await search.press('Enter')
    await page.locator('.patient-row', { hasText: nameOf('甲') }).click()
    await page.locator('.patient-header', { hasText: nameOf('甲') }).waitFor()
    await page.locator('.patient-header__fee--usedFee', { hasText: '6.00' }).waitFor()
  })
})

test('the finished tab offers the status choice; another tab clears it', async (t) => {
  await withPage(t, async (page) => {
    // Nothing of theirs waits any more; the processed services and the free text are finished.
    await openPage(page, 0)
    await page.locator('.batch-execution__placeholder', { hasText: '请先选中患者' }).waitFor()
    await treeTab(page, '已完成')
    await page.waitForFunction(() => document.querySelectorAll('.patient-tree__patient').length === 2)
    await cardCount(page, 1)
    const status = page.locator('.batch-execution__status')
    await status.waitFor()
    await status.click()
    await page.locator('.el-select-dropdown__item', { hasText: '已停止' }).click()
    await status.locator('.el-select__selected-item', { hasText: '已停止' }).waitFor()

    await treeTab(page, '已处理')
    await status.waitFor({ state: 'detached' })
    const asked = page.waitForRequest(
      (r) => r.url().endsWith('/doctorStation/pageOrderList') && r.postDataJSON().executeStatus === 6,
    )
    await treeTab(page, '已完成')
    const body = (await asked).postDataJSON()
    assert.equal('status' in body, false, JSON.stringify(body))
    await status.waitFor()
    assert.equal(await status.locator('.el-select__selected-item', { hasText: '已停止' }).count(), 0)
  })
})
