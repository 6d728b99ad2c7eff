// The nurse's check dialog and the execution record against the worker's own business server: a
// doctor's two submitted services on a stay made here; the nurse rejects one with a reason, checks
// the other, processes its execution of the day, and the record shows that execution as the server
// keeps it (the rejected order has none).
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, login, residentId, storeSession, withPage } from './lib.mjs'
import { sql, storeCall } from './login-helpers.mjs'

const API = '/inpatient-api/v1/inpatient'
const tag = Date.now().toString(36).slice(-4)
let doctor
let nurse
let hospital
let stay
/** The two submitted orders: [to check, to reject]. */
let orders = []

const pad = (n) => String(n).padStart(2, '0')
const now = () => {
  const d = new Date()
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
}

before(async () => {
  const admin = await login('admin')
  doctor = await login('wangjg')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`))[0]
  const name = `核对${tag}`
  const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
    name,
    idCard: residentId('19700101'),
    gender: 1,
    birthday: '1970-01-01',
    mobile: '13900004444',
  })
  await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
    patientId: patient.id,
    patientName: name,
    idCard: patient.idCard,
    paymentType: '07',
    deptId: String(dept.id),
    wardId: String(ward.id),
    admissionDate: '2026-12-01 08:00:00',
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
  const service = Number(
    sql(
      `SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = ${Number(hospital.id)} ` +
        `AND json_extract(body, '$.projectName') = '肌肉注射'`,
    ),
  )
  const row = { admissionId: stay, orderMode: 2, orderSubType: 1, orderType: 3, orderName: '肌肉注射' }
  await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/createOrder`, [
    { ...row, projectId: service, count: 1, price: 1 },
    { ...row, projectId: service, count: 2, price: 1 },
  ])
  const listed = await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/pageOrderList`, {
    admissionId: stay,
    orderMode: 2,
    pageNum: 1,
    pageSize: 100,
  })
  orders = listed.list.map((o) => o.id)
  assert.equal(orders.length, 2)
  await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/submit`, {
    orderIds: orders,
    startTime: now(),
    submitDoctorId: doctor.userId,
  })
})

async function openWidget(page, query) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, nurse)
  await page.evaluate((s) => sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(s)), hospital)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?${query}`)
}

const tableRows = (page) => page.locator('.check-order-table .el-table__body-wrapper tbody tr')
const events = (page) => page.locator('#order-check-events')

test('the nurse rejects one order, checks the other, processes its execution; the record shows it', async (t) => {
  await withPage(t, async (page) => {
    await openWidget(page, `widget=order-check&id=${stay}`)
    await page.locator('.pub_dialog-title', { hasText: '医嘱核对' }).waitFor()
    await assert.doesNotReject(() => tableRows(page).nth(1).waitFor())
    assert.equal(await tableRows(page).count(), 2)

    // The second order back to the doctor, with its reason alone.
    await tableRows(page).nth(1).locator('.check-order-table__reject').click()
    const reason = page.locator('.reject-reason__text textarea')
    await reason.fill('剂量请确认')
    await page.locator('.reject-reason__ok').click()
    await page.locator('#order-check-events', { hasText: 'reject' }).waitFor()
    await page.waitForFunction(
      () => document.querySelectorAll('.check-order-table .el-table__body-wrapper tbody tr').length === 1,
    )

    // The first one checked through the action dialog.
    await tableRows(page).first().locator('.el-checkbox').click()
    await page.locator('.check-order__pass').click()
    await page.locator('.order-action__primary', { hasText: '核对' }).click()
    await page.locator('#order-check-events', { hasText: 'confirm' }).waitFor()
    await page.waitForFunction(
      () => document.querySelectorAll('.check-order-table .el-table__body-wrapper tbody tr').length === 0,
    )

    // Its execution of the day, processed by the nurse preselected as herself.
    await page.locator('.check-order__tab--process').click()
    await tableRows(page).first().waitFor()
    await page.locator('.check-order__all').click()
    await page.locator('.check-order__process').click()
    await page.locator('.order-action__primary', { hasText: '处理' }).click()
    await page.locator('#order-check-events', { hasText: 'process-success' }).waitFor()
    assert.match(await events(page).innerText(), /reject\nconfirm\nprocess-success/)
  })

  const record = await storeCall(nurse, hospital, 'POST', `${API}/nursingStation/order/excOrderList`, {
    admissionId: stay,
    orderId: orders[0],
    pageNum: 1,
    pageSize: 1000,
  })
  assert.equal(record.list.length, 1)
  const processor = record.list[0].processor
  assert.ok(processor, 'the server names the processing nurse')

  await withPage(t, async (page) => {
    await openWidget(page, `widget=order-record&id=${stay}&order=${orders[0]}`)
    const rows = page.locator('.record-dialog__table .el-table__body-wrapper tbody tr')
    await rows.first().waitFor()
    assert.equal(await rows.count(), 1)
    const text = await rows.first().innerText()
    assert.ok(text.includes(processor), text)
    assert.ok(text.includes(record.list[0].processTime.slice(0, 16).replaceAll('-', '/')), text)
    // No fee line booked for the execution: no price is shown, none is made up.
    if (record.list[0].amount === null) {
      assert.ok((await page.locator('.record-dialog__amount').innerText()).includes('金额：-'))
    }
  })

  await withPage(t, async (page) => {
    await openWidget(page, `widget=order-record&id=${stay}&order=${orders[1]}`)
    await page.locator('.record-dialog__table .el-table__empty-text', { hasText: '暂无记录' }).waitFor()
    assert.equal(await page.locator('.record-dialog__table .el-table__body-wrapper tbody tr').count(), 0)
  })
})
