// The nursing station against the worker's own business server: a bed assignment with its four
// people in another ward of the department and in the patient's own ward, the bed change that
// never offers the current bed, a bed taken meanwhile refused in the server's words, the transfer
// that frees the bed, and saving the information (the vital-sign check, one message per failed
// update). Two wards of 内科 and their stays are made here; the two seeded nurses are staff of
// 内科, so the department's staff list offers them.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { choose, login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'

const PATH = '/nurse-m/nursing-station'
const API = '/inpatient-api/v1/inpatient'
const STATION = `${API}/nursingStation`
const tag = Date.now().toString(36).slice(-4)
let admin
let nurse
let hospital
let dept
/** The test's two wards of 内科, each {id, name, room}. */
let own
let other
/** The test's stays, waiting for a bed in `own`: name → stay id. */
const stays = {}
const people = {}

async function makeWard(name, room) {
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name,
    status: '1',
    building: '护站楼',
    floors: '["1"]',
    relatedDeptIds: [String(dept.id)],
  })
  const ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`)).find((w) => w.name === name)
  await storeCall(admin, hospital, 'POST', `${API}/wardRoom/save`, {
    wardId: String(ward.id),
    wardName: name,
    building: '护站楼',
    floor: '1',
    roomNo: room,
    roomType: '1',
    remark: '',
    inpatientWardBedModelList: ['01', '02', '03', '04'].map((bedNo, i) => ({
      index: i + 1,
      tempId: String(i + 1),
      wardId: String(ward.id),
      bedNo,
      status: 0,
      remark: '',
    })),
  })
  return { id: ward.id, name, room }
}

before(async () => {
  admin = await login('admin')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  dept = depts.find((d) => d.departmentName === '内科')
  own = await makeWard(`护站甲${tag}`, `J${tag}`)
  other = await makeWard(`护站乙${tag}`, `Y${tag}`)
  for (const username of ['wangjg', 'lixm', 'zhouyt'])
    people[username] = Number(sql(`SELECT id FROM users WHERE username = '${username}'`))
  for (const key of ['甲', '乙', '丙', '丁', '戊']) {
    const name = `护站${tag}${key}`
    const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
      name,
      idCard: residentId('19750101'),
      gender: 2,
      birthday: '1975-01-01',
      mobile: '13900004444',
    })
    await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
      patientId: patient.id,
      patientName: name,
      idCard: patient.idCard,
      paymentType: '07',
      deptId: String(dept.id),
      wardId: String(own.id),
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
  }
  const listed = await storeCall(nurse, hospital, 'POST', `${STATION}/pageNursingStation`, {
    wardId: Number(own.id),
    pageNum: 1,
    pageSize: 20,
  })
  for (const s of listed.list) stays[s.patientDetail.name.slice(-1)] = s.id
  assert.equal(Object.keys(stays).length, 5)
})

const nameOf = (key) => `护站${tag}${key}`
const infoButton = (page, cls) => page.locator(`.patient-info-panel__${cls}`)
const freeBeds = async (ward) =>
  (await storeCall(nurse, hospital, 'POST', `${STATION}/getBed`, { wardId: Number(ward.id) })).list.map(
    (b) => b.bedNo,
  )
/** The detail of a stay as the server keeps it. */
const detailOf = (key) => storeCall(nurse, hospital, 'GET', `${STATION}/${stays[key]}`)

/** The station with the stay `key` chosen and its 信息 tab open. */
async function openInfo(page, key) {
  await openInStore(page, nurse, hospital, PATH)
  await page.locator('.patient-list-panel').waitFor()
  await choose(page, '.patient-list-panel__ward', own.name)
  await page.locator('.patient-row', { hasText: nameOf(key) }).click()
  await page.locator('.patient-header', { hasText: nameOf(key) }).waitFor()
  await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '信息' }).click()
  await page.locator('.patient-info-panel').waitFor()
}

/** The row of a bed table whose 床位号 (the fifth column) is `bedNo`. */
const bedRow = (page, table, bedNo) =>
  table
    .locator('.el-table__row')
    .filter({ has: page.locator('td:nth-child(5)', { hasText: new RegExp(`^\\s*${bedNo}\\s*$`) }) })

/** The assignment dialog with its four people chosen and the bed `bedNo` of `ward` picked. */
async function pickBed(page, ward, bedNo) {
  await infoButton(page, 'assign').click()
  const dialog = page.locator('.allocate-bed-modal')
  await dialog.waitFor()
  await choose(page, '.allocate-bed-modal__chiefDoctor', '王建国')
  await choose(page, '.allocate-bed-modal__attendingDoctor', '王建国')
  await choose(page, '.allocate-bed-modal__primaryNurse', '李晓梅')
  await choose(page, '.allocate-bed-modal__headNurse', '周雨桐')
  await choose(page, '.allocate-bed-modal__ward', ward.name)
  await dialog.locator('.allocate-bed-modal__search').click()
  const row = bedRow(page, dialog.locator('.allocate-bed-modal__beds'), bedNo)
  await row.locator('.allocate-bed-modal__pick').click()
  await row.locator('.allocate-bed-modal__pick', { hasText: '取消' }).waitFor()
  await dialog.locator('.pub_dialog-ok').click()
  await page.locator('.allocate-bed-modal__confirm', { hasText: '床位分配确认' }).waitFor()
}
const assignSent = (page) =>
  page
    .waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/nursingStation/assignBed'))
    .then((r) => r.postDataJSON())

test('a free bed of another ward of the department is assigned with four people; 转科换区 frees it', async (t) => {
  await withPage(t, async (page) => {
    await openInfo(page, '甲')
    await pickBed(page, other, '01')
    const sent = assignSent(page)
    await page.locator('.allocate-bed-modal__confirm-ok').click()
    const body = await sent
    await shown(page, '床位分配成功')
    assert.equal(body.inpatientBedRecordModel.wardId, Number(other.id))
    assert.deepEqual(
      [
        body.inpatientAdmissionStaffModel.chiefDoctorId,
        body.inpatientAdmissionStaffModel.attendingDoctorId,
        body.inpatientAdmissionStaffModel.primaryNurseId,
        body.inpatientAdmissionStaffModel.headNurseId,
      ],
      [people.wangjg, people.wangjg, people.lixm, people.zhouyt],
    )
    assert.equal(body.inpatientAdmissionStaffModel.headNurseName, '周雨桐')
    assert.ok(!(await freeBeds(other)).includes('01'))
    // The stay now lies in the other ward: the list of the patient's old ward no longer holds it.
    await choose(page, '.patient-list-panel__ward', other.name)
    await page.locator('.patient-row', { hasText: nameOf('甲') }).click()
    await page.locator('.patient-header', { hasText: '01床' }).waitFor()
    await page.locator('.patient-info-panel').waitFor()

    // 转科换区: without a ward it asks for one; with one the bed is free again.
    await infoButton(page, 'actions button').filter({ hasText: '转科换区' }).click()
    const transfer = page.locator('.transfer-ward-modal')
    await transfer.locator('.transfer-ward-modal__bed', { hasText: `${other.name} - 01` }).waitFor()
    await choose(page, '.transfer-ward-modal__dept', '内科')
    await transfer.locator('.pub_dialog-ok').click()
    await shown(page, '请完善信息')
    await choose(page, '.transfer-ward-modal__ward', own.name)
    await transfer.locator('.pub_dialog-ok').click()
    await shown(page, '转科换区成功')
    assert.ok((await freeBeds(other)).includes('01'))
    const d = await detailOf('甲')
    assert.equal(d.bedStatus, '1')
    assert.equal(d.wardId, String(own.id))
  })
})

test("in the patient's own ward the detail's ward id is sent; 更换床位 never offers the current bed", async (t) => {
  await withPage(t, async (page) => {
    await openInfo(page, '乙')
    await pickBed(page, own, '01')
    const sent = assignSent(page)
    await page.locator('.allocate-bed-modal__confirm-ok').click()
    assert.equal((await sent).inpatientBedRecordModel.wardId, Number(own.id))
    await shown(page, '床位分配成功')
    await page.locator('.patient-header', { hasText: '01床' }).waitFor()

    await infoButton(page, 'change').click()
    const change = page.locator('.change-bed-modal')
    const table = change.locator('.change-bed-modal__beds')
    await table.locator('.el-table__row').first().waitFor()
    const offered = (await table.locator('.el-table__row td:nth-child(5)').allTextContents()).map((b) =>
      b.trim(),
    )
    assert.ok(offered.length > 0 && !offered.includes('01'), offered.join('|'))
    await bedRow(page, table, '03').locator('.change-bed-modal__pick').click()
    await change.locator('.pub_dialog-ok').click()
    await page.locator('.change-bed-modal__confirm', { hasText: '由「01」更换为以下床位' }).waitFor()
    await page.locator('.change-bed-modal__confirm-ok').click()
    await shown(page, '操作成功')
    assert.equal((await detailOf('乙')).bedNo, '03')
    assert.ok((await freeBeds(own)).includes('01'))
  })
})

test("a bed taken meanwhile is refused in the server's words and the dialog stays", async (t) => {
  await withPage(t, async (page) => {
    await openInfo(page, '丙')
    await pickBed(page, own, '04')
    const [bed] = (
      await storeCall(nurse, hospital, 'POST', `${STATION}/getBed`, { wardId: Number(own.id), bedNo: '04' })
    ).list
    await storeCall(nurse, hospital, 'POST', `${STATION}/assignBed`, {
      inpatientAdmissionStaffModel: {
        admissionId: stays['丁'],
        chiefDoctorId: people.wangjg,
        attendingDoctorId: people.wangjg,
        primaryNurseId: people.lixm,
        headNurseId: people.zhouyt,
      },
      inpatientBedRecordModel: { admissionId: stays['丁'], bedId: bed.bedId },
    })
    await page.locator('.allocate-bed-modal__confirm-ok').click()
    await shown(page, `${own.room}病房04床已被占用，请重新选择`)
    await page.locator('.allocate-bed-modal').waitFor()
    assert.equal((await detailOf('丙')).bedStatus, '1')
  })
})

test('保存: a pulse out of range sends nothing; a failed staff update alone keeps the patient data; nothing prints', async (t) => {
  // The current staff entry names a doctor as the primary nurse, which the server refuses.
  sql(
    `INSERT INTO admission_staff (admission_id, dept_id, primary_nurse_id, primary_nurse_name, is_current,
     created_by, created_name, created_at) VALUES (${Number(stays['戊'])}, ${Number(dept.id)},
     ${people.wangjg}, '王建国', 1, ${people.lixm}, '李晓梅', '2026-12-01 10:00:00')`,
  )
  await withPage(t, async (page) => {
    const writes = []
    page.on('request', (r) => {
      if (r.method() === 'POST' && /\/nursingStation\/(update|updateStaff)$/.test(r.url()))
        writes.push(r.url())
    })
    await openInfo(page, '戊')
    const save = infoButton(page, 'actions button').filter({ hasText: /^保存$/ })
    await page.locator('.patient-info-panel__pulse input').fill('200')
    await save.click()
    await shown(page, '请检查生命体征填写是否正确')
    assert.deepEqual(writes, [])

    await page.locator('.patient-info-panel__pulse input').fill('80')
    await page.locator('.patient-info-panel__address input').fill(`护站路${tag}号`)
    await save.click()
    await shown(page, '医护信息保存失败：责任护士须为本机构的护士')
    assert.equal(writes.length, 2)
    const messages = await page.evaluate(() => (window.__messages ?? []).map((m) => m.text))
    assert.equal(messages.filter((m) => m.includes('保存失败')).length, 1, messages.join('|'))
    assert.ok(!messages.some((m) => m.includes('保存成功')))
    const d = await detailOf('戊')
    assert.equal(d.patientAddress, `护站路${tag}号`)
    assert.equal(d.inpatientAdmissionExtModel.pulse, 80)

    // Nothing prints yet: the wristband and the 体温 tab's 打印 stay disabled and claim nothing.
    assert.ok(await infoButton(page, 'wristband').isDisabled())
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '体温' }).click()
    assert.ok(await page.locator('.nursing-station-page__print').isDisabled())
    const all = await page.evaluate(() => (window.__messages ?? []).map((m) => m.text))
    assert.ok(!all.some((m) => m.includes('打印')), all.join('|'))
  })
})
