// The inpatient pharmacy station against the worker's own business server, on two stays made here
// whose capsule orders the nurse checked: for the administrator (no pharmacist) 通过 opens with the
// pharmacist switch on and the first of the hospital's own pharmacists chosen; the pharmacist passes
// the orders; the day's executions of both patients are prepared together (批量调配 refused until
// the packages' codes are scanned, the scan box refusing short codes in either mode, the packages'
// trace codes scanned per execution); one
// patient's 6 粒 at 0.55 are dispensed, which takes exactly 6 粒 off the batch and books 3.30 on the
// stay, and the printed list shows what was dispensed.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'
import { choose } from './settlement-helpers.mjs'

const PATH = '/pharmacy-m/dispensing/inpatient'
const API = '/inpatient-api/v1/inpatient'
const STATION = `${API}/pharmacyStation`
const NURSE = `${API}/nursingStation/order`
const tag = Date.now().toString(36).slice(-4)
const PREFIX = `药站${tag}`
/** The capsule's batch in the inpatient pharmacy, sold by the 粒 at 0.55, with its package codes. */
const BATCH = 'B2504210'
const CODES = ['81001060000000000027', '81001060000000000028']

let admin
/** The hospital's pharmacist, who does the audit, the preparation and the dispensing. */
let pharmacistUser
let nurse
let hospital
/** The institution's first pharmacist, as the station's select lists them. */
let pharmacist
/** The hospital's pharmacists: the station offers these and none of the merchant's other ones. */
let hospitalPharmacists
/** [{stay, name, order}] of the two patients: A takes 6 粒, B 2 粒. */
let stays = []

const pad = (n) => String(n).padStart(2, '0')
const now = () => {
  const d = new Date()
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
}

const capsule = (stay, count) => ({
  admissionId: stay,
  orderMode: 2,
  orderSubType: 1,
  orderType: 1,
  orderName: '阿莫西林胶囊',
  inventoryId: Number(sql(`SELECT id FROM inventory_batch WHERE batch_no = '${BATCH}'`)),
  administration: JSON.stringify({
    approach: '口服',
    frequency: '1次/日(qd)',
    dose: 0.5,
    doseUnit: 'g',
    count,
    countUnit: '粒',
    days: '1',
  }),
  days: '1',
  count,
  countUnit: '粒',
  price: 0.55,
})

before(async () => {
  admin = await login('admin')
  const doctor = await login('wangjg')
  nurse = await login('lixm')
  pharmacistUser = await login('zhanghaifeng')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  const staffOf = async (query) =>
    (await storeCall(admin, hospital, 'GET', `/merchant-api/v1/merchant/user/list${query}`)).filter(
      (s) => s.jobName === '药剂',
    )
  hospitalPharmacists = await staffOf(`?merchantStoreId=${hospital.id}`)
  pharmacist = hospitalPharmacists[0]
  assert.ok(pharmacist, 'the hospital has a pharmacist')
  assert.ok(
    (await staffOf('')).length > hospitalPharmacists.length,
    'the merchant has pharmacists of other institutions too',
  )
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`))[0]
  for (const [suffix, count] of [
    ['A', 6],
    ['B', 2],
  ]) {
    const name = `${PREFIX}${suffix}`
    const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
      name,
      idCard: residentId('19700101'),
      gender: 1,
      birthday: '1970-01-01',
      mobile: '13900006666',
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
    const stay = Number(sql(`SELECT id FROM admissions WHERE patient_id = ${Number(patient.id)}`))
    await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/createOrder`, [capsule(stay, count)])
    const order = Number(sql(`SELECT id FROM medical_orders WHERE admission_id = ${stay}`))
    await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/submit`, {
      orderIds: [order],
      startTime: now(),
      submitDoctorId: doctor.userId,
    })
    await storeCall(nurse, hospital, 'POST', `${NURSE}/orderVerify`, { id: order, passed: true })
    stays.push({ stay, name, order })
  }
})

/** The nurse processes the day's execution of each stay, which sends it to the pharmacy. */
async function processToday() {
  for (const { order } of stays) {
    const ids = sql(`SELECT id FROM order_executions WHERE order_id = ${order} AND status = 100`)
      .split('\n')
      .filter(Boolean)
      .map(Number)
    assert.equal(ids.length, 1, 'the passed order has its execution of the day')
    await storeCall(nurse, hospital, 'POST', `${NURSE}/processOrder`, {
      executeIds: ids,
      processTime: now(),
      processUserId: nurse.userId,
    })
  }
}

const tree = (page) => page.locator('.patient-tree')
/** The patient's own line of the tree (its ward's line holds the patient's node below it). */
const treePatient = (page, name) =>
  tree(page).locator('.el-tree-node__content', {
    has: page.locator('.patient-tree__patient', { hasText: name }),
  })
/** Ticks exactly the named patients of this test (the tree ticks its first patient by itself). */
async function tickOnly(page, names) {
  await treePatient(page, stays[1].name).waitFor()
  for (const { name } of stays) {
    const box = treePatient(page, name).locator('.el-checkbox')
    const ticked = /is-checked/.test((await box.getAttribute('class')) ?? '')
    if (ticked !== names.includes(name)) await box.click()
  }
}
const listRows = (page) => page.locator('.station-order-list .el-table__body-wrapper tbody tr')
const message = (page, text) => page.locator('.el-message', { hasText: text }).first()

async function openStation(page, user = pharmacistUser) {
  // Printing is the browser's; the stand-in keeps the sheet as it was at the moment of printing.
  await page.addInitScript(() => {
    window.print = () => {
      window.__printed = document.querySelector('.dispense-sheet')?.textContent ?? null
    }
  })
  await openInStore(page, user, hospital, PATH)
  await tree(page).waitFor()
  // The capsule's batch is the inpatient pharmacy's.
  await choose(page, '.patient-tree__pharmacy', '住院药房')
  await tree(page).getByPlaceholder('请输入住院号/姓名/床号').fill(PREFIX)
  await tree(page).getByPlaceholder('请输入住院号/姓名/床号').press('Enter')
}

const tab = (page, label) =>
  tree(page).locator('.patient-tree__tabs .el-radio-button', { hasText: label }).click()

test('the station audits, prepares two patients at once and dispenses one', async (t) => {
  await withPage(t, async (page) => {
    await openStation(page, admin)
    await treePatient(page, stays[0].name).locator('.patient-tree__patient').click()
    await listRows(page).first().waitFor()

    // 通过 by someone who is no pharmacist: the switch is on and the first pharmacist is chosen.
    await listRows(page).first().locator('.station-order-list__pass').click()
    const dialog = page.locator('.el-dialog', { hasText: '审核确认' })
    await dialog.waitFor()
    assert.match(await dialog.locator('.audit-confirm__switch').getAttribute('class'), /is-checked/)
    await dialog
      .locator('.audit-confirm__select')
      .getByText(pharmacist.userName ?? pharmacist.name)
      .waitFor()
    await dialog.locator('.audit-confirm__select').click()
    const offered = page.locator('.el-select-dropdown:visible .el-select-dropdown__item')
    await offered.first().waitFor()
    assert.equal(await offered.count(), hospitalPharmacists.length)
    await dialog.locator('.audit-confirm__select').click()
    await dialog.locator('.audit-confirm__cancel').click()
    await dialog.waitFor({ state: 'hidden' })
  })

  // The pharmacist passes the first order on the station, the other through the call itself.
  await withPage(t, async (page) => {
    await openStation(page)
    await treePatient(page, stays[0].name).locator('.patient-tree__patient').click()
    await listRows(page).first().locator('.station-order-list__pass').click()
    const dialog = page.locator('.el-dialog', { hasText: '审核确认' })
    await dialog.locator('.audit-confirm__ok').click()
    await message(page, `已由「${pharmacist.userName ?? pharmacist.name}」审核通过`).waitFor()
    await dialog.waitFor({ state: 'hidden' })
  })
  await storeCall(pharmacistUser, hospital, 'POST', `${STATION}/orderAudit`, {
    id: stays[1].order,
    passed: true,
    verifyUserId: Number(pharmacistUser.userId),
  })
  await processToday()

  await withPage(t, async (page) => {
    await openStation(page)
    await tab(page, '待调配')
    await tickOnly(
      page,
      stays.map((s) => s.name),
    )
    await page.locator('.inpatient-station__card').nth(1).waitFor()
    // Each list ticks its rows once loaded; rows of two patients make the act a batch.
    await page.locator('.station-filter-bar__count', { hasText: '已选 2 条医嘱' }).waitFor()
    const dispatch = page.locator('.station-filter-bar__dispatch', { hasText: '批量调配' })
    assert.equal(
      (await page.locator('.station-filter-bar .el-badge__content').first().innerText()).trim(),
      '2',
    )

    await dispatch.click()
    const deploy = page.locator('.batch-deploy')
    await deploy.waitFor()
    const rows = deploy.locator('.el-table__body-wrapper tbody tr')
    assert.equal(await rows.count(), 2)
    assert.match(await rows.first().innerText(), new RegExp(BATCH))
    const box = deploy.locator('.batch-deploy__scan input')
    const counts = deploy.locator('.batch-deploy__counts')
    const scan = async (code) => {
      await box.fill(code)
      await box.press('Enter')
    }
    const mode = (label) => deploy.locator('.batch-deploy__mode .el-radio', { hasText: label }).click()
    // The coded packages go out only with their codes: 完成调配 before they are scanned is refused
    // with what is missing, and the dialog stays for the scan.
    await deploy.locator('.batch-deploy__ok').click()
    await shown(page, '药品【阿莫西林胶囊】需扫1个追溯码，已扫0个，还需再扫1个')
    assert.ok(await deploy.isVisible())
    // A trace code needs 20 characters; a barcode 4, which the first row still needing one takes.
    await scan(CODES[0].slice(0, 19))
    await shown(page, '追溯码格式错误，需20位及以上字符')
    assert.equal(await box.inputValue(), '')
    await mode('条形码')
    await deploy.getByPlaceholder('请扫条形码').waitFor()
    await scan('690')
    await shown(page, '条形码格式错误，至少4位字符')
    await counts.filter({ hasText: '已扫 0 码' }).waitFor()
    await scan('6901')
    await counts.filter({ hasText: '已扫 1 码' }).waitFor()
    assert.match(await rows.first().innerText(), /6901/)
    // 修改 takes the barcode off again; the trace codes are what this preparation keeps.
    await rows.first().locator('.batch-deploy__modify').click()
    await counts.filter({ hasText: '已扫 0 码' }).waitFor()
    await mode('追溯码')
    await deploy.getByPlaceholder('请扫追溯码').waitFor()
    for (const code of CODES) await scan(code)
    await counts.filter({ hasText: '已扫 2 码' }).waitFor()
    await deploy.locator('.batch-deploy__ok').click()
    await message(page, '调配成功').waitFor()
  })

  const batch = () => Number(sql(`SELECT quantity FROM inventory_batch WHERE batch_no = '${BATCH}'`))
  const used = () => Number(sql(`SELECT used_fen FROM admissions WHERE id = ${stays[0].stay}`))
  const before = { batch: batch(), used: used() }

  await withPage(t, async (page) => {
    await openStation(page)
    await tab(page, '待发药')
    await tickOnly(page, [stays[0].name])
    await page.locator('.station-filter-bar__count', { hasText: '1 个患者' }).waitFor()
    await listRows(page).first().waitFor()
    assert.match(await listRows(page).first().innerText(), /¥3\.30/)
    await page.locator('.station-filter-bar__dispense', { hasText: /^发药$/ }).click()
    const dialog = page.locator('.el-dialog', { hasText: '确认发药并打印' })
    await dialog.waitFor()
    await dialog.locator('.el-checkbox', { hasText: '全部' }).click()
    await dialog.locator('.batch-dispense__ok').click()
    await message(page, '发药成功').waitFor()
    await page.waitForFunction(() => typeof window.__printed === 'string')
    const printed = await page.evaluate(() => window.__printed)
    assert.match(printed, /住院发药单（明细）/)
    assert.match(printed, new RegExp(`${PREFIX}A`))
    assert.match(printed, /阿莫西林胶囊/)
    assert.match(printed, /6粒/)
    assert.match(printed, /3\.30/)
    await dialog.waitFor({ state: 'hidden' })
  })

  // The ledger holds a batch in thousandths of its smallest unit.
  assert.equal(before.batch - batch(), 6 * 1000, 'the batch gives exactly 6 粒')
  assert.equal(used() - before.used, 330, 'the stay books 3.30')
})
