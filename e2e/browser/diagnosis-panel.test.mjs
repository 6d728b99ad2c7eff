// The diagnosis panel of the ward stations against the worker's own business server: the doctor
// sees the stay's diagnoses and operation, writes the admission record and changes a diagnosis;
// on an empty stay she reports an infectious diagnosis, adds two operations and keeps a Chinese
// record; the nurse reads a stay with every write locked. The ward and its three stays are made here.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, storeCall } from './login-helpers.mjs'

const API = '/inpatient-api/v1/inpatient'
const DIAGNOSIS = `${API}/doctorStation/diagnosis`
const tag = Date.now().toString(36).slice(-4)
let admin
let doctor
let nurse
let hospital
let ward
/** name → stay id */
const stays = {}

before(async () => {
  admin = await login('admin')
  doctor = await login('wangjg')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科')
  const wardName = `诊断病区${tag}`
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name: wardName,
    status: '1',
    building: '住院楼',
    floors: '["1"]',
    relatedDeptIds: [String(dept.id)],
  })
  ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`)).find((w) => w.name === wardName)
  for (const key of ['甲', '乙', '丙']) {
    const name = `诊断${tag}${key}`
    const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
      name,
      idCard: residentId('19800101'),
      gender: 2,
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
  const listed = await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/pageDoctorStation`, {
    wardId: Number(ward.id),
    inpatientStatus: 1,
    pageNum: 1,
    pageSize: 20,
  })
  for (const s of listed.list) stays[s.patientDetail?.name ?? s.patientName] = s.id
  // 丙 starts with nothing recorded.
  for (const id of [stays[nameOf('甲')], stays[nameOf('乙')]]) {
    await storeCall(
      doctor,
      hospital,
      'POST',
      `${DIAGNOSIS}/addBatch?admissionId=${id}&diagCategory=1&diagStage=2`,
      {
        list: [
          { diagnosisName: '脑梗死', icdCode: 'I63.900', primaryFlag: 1 },
          { diagnosisName: '原发性高血压', icdCode: 'I10.x00' },
        ],
      },
    )
    await storeCall(doctor, hospital, 'POST', `${DIAGNOSIS}/operation/addBatch?admissionId=${id}`, {
      list: [{ operationName: '皮肤切开引流术', icdCode: '86.0401', primaryFlag: 1 }],
    })
  }
})

const nameOf = (key) => `诊断${tag}${key}`

/** The station as `user` with the stay `key` chosen and its 诊断 tab open. */
async function openDiagnoses(page, user, path, key, shownFirst = '脑梗死') {
  await openInStore(page, user, hospital, path)
  await page.locator('.patient-list-panel').waitFor()
  await page.locator('.patient-list-panel__ward .el-select__wrapper').first().click()
  await page
    .locator('.el-select__popper[aria-hidden="false"] .el-select-dropdown__item', { hasText: ward.name })
    .first()
    .click()
  await page.locator('.patient-row', { hasText: nameOf(key) }).click()
  await page.locator('.patient-header', { hasText: nameOf(key) }).waitFor()
  await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '诊断' }).click()
  await (
    shownFirst
      ? page.locator('.western-table').getByText(shownFirst)
      : page.locator('.diagnosis-panel__buttons')
  ).waitFor()
}

const westernRow = (page, name) =>
  page.locator('.western-table .el-table__body-wrapper tr', { hasText: name })

test('the doctor writes the admission record and changes a diagnosis; filled sections lock their buttons', async (t) => {
  await withPage(t, async (page) => {
    await openDiagnoses(page, doctor, '/doctor-m/clinical-care', '甲')
    assert.ok(await page.locator('.diagnosis-panel__toggle-western').isDisabled())
    assert.ok(await page.locator('.diagnosis-panel__toggle-operation').isDisabled())
    await page.locator('.operation-table').getByText('皮肤切开引流术').waitFor()
    assert.match(await westernRow(page, '脑梗死').getAttribute('class'), /diagnosis-row--primary/)

    await page.locator('.diagnosis-panel__toggle-admission').click()
    await page.locator('#section-admission').getByText('月经史').waitFor()
    await page.locator('.record-section__chiefComplaint textarea').fill('左侧肢体无力两天')
    await page.locator('.record-section__save').click()
    await shown(page, '保存成功')
    await page.waitForFunction(() =>
      document.querySelector('.diagnosis-panel__toggle-admission')?.hasAttribute('disabled'),
    )
    const record = await storeCall(
      doctor,
      hospital,
      'GET',
      `${DIAGNOSIS}/record/detail?admissionId=${stays[nameOf('甲')]}`,
    )
    assert.equal(record.chiefComplaint, '左侧肢体无力两天')
    assert.equal(record.narrator, '患者本人')

    await westernRow(page, '原发性高血压').locator('.row-edit').click()
    const dialog = page.locator('.el-dialog', { hasText: '修改西医诊断' })
    await dialog.locator('.diagnosis-edit__condition .el-select__wrapper').click()
    await page
      .locator('.el-select__popper[aria-hidden="false"] .el-select-dropdown__item', { hasText: '情况不明' })
      .click()
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '诊断修改成功')
    await westernRow(page, '原发性高血压').getByText('情况不明').waitFor()
  })
})

test('the nurse reads the stay: no header buttons, no action columns, the record locked', async (t) => {
  const id = stays[nameOf('乙')]
  await storeCall(doctor, hospital, 'POST', `${DIAGNOSIS}/record/save?admissionId=${id}`, {
    inquiryTime: '2026-12-01 10:00:00',
    narrator: '患者本人',
    chiefComplaint: '头晕三天',
    recordType: 1,
  })
  await withPage(t, async (page) => {
    const read = page.waitForResponse((r) => r.url().includes('/nursingStation/diagnosis/all'))
    await openDiagnoses(page, nurse, '/nurse-m/nursing-station', '乙')
    await read
    assert.equal(await page.locator('.diagnosis-panel__buttons').count(), 0)
    const headers = await page.locator('.diagnosis-panel .el-table__header th').allTextContents()
    assert.ok(!headers.some((h) => h.trim() === '操作'), headers.join(','))
    const complaint = page.locator('.record-section__chiefComplaint textarea')
    assert.equal(await complaint.inputValue(), '头晕三天')
    assert.ok(await complaint.isDisabled())
    assert.equal(await page.locator('.record-section__save').count(), 0)
  })
})

const picker = (page, title) =>
  page.locator('.pub_dialog', { has: page.locator('.pub_dialog-title', { hasText: title }) }).last()

/** Searches the picker `title` for `text` and adds the rows named in `names`, in that order. */
async function pick(page, title, text, names) {
  const dialog = picker(page, title)
  await dialog.waitFor()
  // The picker opens on the last 30 days' common ones: all of the dictionary is searched here.
  await dialog.locator('.diagnosis-recommend').click()
  const search = dialog.locator('.diagnosis-search input')
  await search.fill(text)
  await search.press('Enter')
  for (const name of names)
    await dialog.locator('.el-table__body tr', { hasText: name }).locator('.el-checkbox').click()
  await dialog.getByRole('button', { name: '添加', exact: true }).click()
  await dialog.waitFor({ state: 'hidden' })
}

const confirmBox = (page, title) => page.locator('.el-message-box', { hasText: title })

test('the doctor reports an infectious diagnosis, adds two operations and keeps a Chinese record', async (t) => {
  const id = stays[nameOf('丙')]
  await withPage(t, async (page) => {
    await openDiagnoses(page, doctor, '/doctor-m/clinical-care', '丙', '')
    await page.getByText('请点击上方按钮添加记录').waitFor()

    // The dictionary marks 肺结核 infectious, class 乙类: reported, it can no longer be deleted.
    await page.locator('.diagnosis-panel__toggle-western').click()
    await page.locator('.add-western').click()
    await pick(page, '选择西医诊断', '肺结核', ['肺结核'])
    await shown(page, '已添加 1 条诊断')
    const tb = westernRow(page, '肺结核')
    await tb.getByText('传染', { exact: true }).waitFor()
    await tb.getByText('乙类').waitFor()
    await tb.locator('.row-report').click()
    await confirmBox(page, '传染病上报确认').getByRole('button', { name: '确认上报' }).click()
    await shown(page, '上报成功')
    await tb.getByText('已上报').waitFor()
    await tb.locator('.row-revoke').waitFor()
    assert.equal(await tb.locator('.row-remove').count(), 0)

    // Two operations into the empty list: the first picked is the main one.
    await page.locator('.diagnosis-panel__toggle-operation').click()
    await page.locator('.add-operation').click()
    await pick(page, '添加手术或操作', '皮肤', ['皮肤切开引流术', '皮肤缝合术'])
    await shown(page, '已添加 2 条手术或操作')
    const operationRow = (name) =>
      page.locator('.operation-table .el-table__body-wrapper tr', { hasText: name })
    await operationRow('皮肤缝合术').waitFor()
    const operations = await storeCall(
      doctor,
      hospital,
      'GET',
      `${DIAGNOSIS}/operation/list?admissionId=${id}`,
    )
    assert.deepEqual(operations.map((o) => [o.operationName, Number(o.primaryFlag)]).sort(), [
      ['皮肤切开引流术', 1],
      ['皮肤缝合术', 0],
    ])
    assert.match(await operationRow('皮肤切开引流术').getAttribute('class'), /diagnosis-row--primary/)

    // The admission record in its Chinese form, with the 望闻问切 it requires.
    await page.locator('.diagnosis-panel__toggle-admission').click()
    await page.locator('.record-section__type').click()
    await confirmBox(page, '温馨提示').getByRole('button', { name: '确认' }).click()
    await page.locator('#section-admission').getByText('望闻问切', { exact: true }).waitFor()
    await page.locator('.record-section__chiefComplaint textarea').fill('咳嗽咳痰一月')
    await page.locator('.record-section__save').click()
    await page.locator('#section-admission').getByText('请输入望闻问切').waitFor()
    await page.locator('.record-section__chineseExamination textarea').fill('神清，舌红苔黄，脉数')
    await page.locator('.record-section__save').click()
    await shown(page, '保存成功')
    const record = await storeCall(doctor, hospital, 'GET', `${DIAGNOSIS}/record/detail?admissionId=${id}`)
    assert.equal(Number(record.recordType), 2)
    assert.equal(record.chineseExamination, '神清，舌红苔黄，脉数')
    assert.equal(record.chiefComplaint, '咳嗽咳痰一月')
  })
})
