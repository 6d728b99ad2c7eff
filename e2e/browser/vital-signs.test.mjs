// The 体温 and 护理 tabs of the nursing station against the worker's own business server: a nurse
// records a day (a measured slot, a 不升 and an event picked at its own time), the day shows in the
// list, on the view sheet and on the kit's sheet, and a second record of the same day is refused in
// the server's words; without the kit the print mode stays empty; the summary shows the bed.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { choose, login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'

const PATH = '/nurse-m/nursing-station'
const API = '/inpatient-api/v1/inpatient'
const tag = Date.now().toString(36).slice(-4)
const name = `体温${tag}`
let admin
let nurse
let hospital
let ward
let nurseId

/** Today and the admission two days before it, as the page's own clock reads them. */
const pad = (n) => String(n).padStart(2, '0')
const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
const today = dayText(new Date())
const admitted = dayText(new Date(Date.now() - 2 * 86_400_000))

before(async () => {
  admin = await login('admin')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科')
  const wardName = `体温区${tag}`
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name: wardName,
    status: '1',
    building: '体温楼',
    floors: '["1"]',
    relatedDeptIds: [String(dept.id)],
  })
  ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`)).find((w) => w.name === wardName)
  nurseId = Number(sql(`SELECT id FROM users WHERE username = 'lixm'`))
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
    admissionDate: `${admitted} 09:00:00`,
    admissionStatus: '1',
    admissionType: '1',
    diagnosisType: '1',
    relatedDiagJson: '[]',
    inStatus: '0',
    infectiousFlag: 0,
    printCarry: 0,
    inpatientStatus: 1,
  })
  // The doctor's nursing order sets the stay's nursing level.
  const stay = Number(sql(`SELECT id FROM admissions WHERE patient_id = ${Number(patient.id)}`))
  const doctor = await login('wangjg')
  const [order] = await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/createOrder`, [
    { admissionId: stay, orderMode: 1, orderType: 4, orderName: '一级护理', financeType: '0603' },
  ])
  assert.ok(order?.id, 'the nursing order was created')
})

/**
 * The blue pixels the view sheet's curves drew in the 30 pixels under the 35 ℃ line of a slot
 * column (the curves' grid starts 114 pixels from the left and ends 250 above the bottom).
 */
function bluePixelsUnder35(column) {
  const canvas = document.querySelector('.temperature-sheet .chart-echarts canvas')
  const ratio = canvas.width / canvas.clientWidth
  const slot = (canvas.clientWidth - 114) / 42
  const { data } = canvas
    .getContext('2d')
    .getImageData(
      Math.round((114 + slot * column + 1) * ratio),
      Math.round((canvas.clientHeight - 250) * ratio),
      Math.round((slot - 2) * ratio),
      Math.round(30 * ratio),
    )
  let blue = 0
  for (let i = 0; i < data.length; i += 4)
    if (data[i + 2] > 150 && data[i] < 90 && data[i + 1] < 90 && data[i + 3] > 100) blue++
  return blue
}

const created = (page) =>
  page.waitForResponse(
    (r) => r.request().method() === 'POST' && r.url().endsWith('/nursingStation/temperature'),
  )

test('a nurse records a day: listed, drawn on the sheet, and a second record of the day refused', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, nurse, hospital, PATH)
    await page.locator('.patient-list-panel').waitFor()
    await choose(page, '.patient-list-panel__ward', ward.name)
    await page.locator('.patient-row', { hasText: name }).click()
    await page.locator('.patient-header', { hasText: name }).waitFor()
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '体温' }).click()
    const panel = page.locator('.vital-signs-panel')
    await panel.locator('.vital-signs-panel__add').click()
    const dialog = page.locator('.vital-signs-edit-modal')
    await dialog.locator('.vital-grid').waitFor()
    assert.equal(await dialog.locator('.vital-edit__nurse-level input').inputValue(), '一级护理')
    // Every row of the entry grid holds its cells under the header's columns.
    const misplaced = await dialog.locator('.vital-grid').evaluate((table) => {
      const lefts = (tr) => [...tr.children].map((c) => Math.round(c.getBoundingClientRect().left))
      const head = JSON.stringify(lefts(table.tHead.rows[0]))
      return [...table.tBodies[0].rows, table.tHead.rows[1]].filter((r) => JSON.stringify(lefts(r)) !== head)
        .length
    })
    assert.equal(misplaced, 0, 'the grid rows line up with its header')

    // The 8时 row: a pulse and an axillary temperature, and an operation picked at 09:40.
    // Weighed in bed: saved as -1, printed 卧床 on both sheets.
    await dialog.locator('.vital-edit__weight input').fill('卧床')
    const row = dialog.locator('.vital-grid__row-8')
    await row.locator('.vital-grid__pulse input').fill('80')
    await row.locator('.vital-grid__tempAxillary input').fill('37.56')
    assert.equal(await row.locator('.vital-grid__tempAxillary input').inputValue(), '37.5')
    await choose(page, '.vital-grid__row-8 .vital-grid__event-type', '手术')
    const time = row.locator('.vital-grid__event-time input')
    await time.fill('09:40')
    await time.press('Enter')
    // The 12时 row: too low to measure, typed as 不升.
    const low = dialog.locator('.vital-grid__row-12 .vital-grid__tempAxillary input')
    await low.fill('体温不升')
    assert.equal(await low.inputValue(), '不升')
    await dialog.locator('.vital-edit__systolic1 input').fill('120')
    await dialog.locator('.vital-edit__diastolic1 input').fill('80')
    await dialog.locator('.vital-edit__systolic2 input').fill('126')
    await dialog.locator('.vital-edit__diastolic2 input').fill('84')
    await choose(page, '.vital-edit__nurse', '李晓梅')

    const answer = created(page)
    await dialog.locator('.pub_dialog-ok').click()
    const sent = (await answer).request().postDataJSON()
    await shown(page, '新增成功')
    assert.equal(Number(sent.executeNurseId), nurseId)
    assert.equal(sent.executeNurse, '李晓梅')
    assert.deepEqual(
      sent.vitalList.map((v) => [v.measureTime, v.pulse, v.tempAxillary]),
      [
        [`${today} 08:00:00`, 80, 37.5],
        [`${today} 12:00:00`, null, -1],
      ],
    )
    assert.deepEqual(
      sent.eventList.map((e) => [e.eventType, e.eventTime]),
      [[3, `${today} 09:40:00`]],
    )

    const listed = panel.locator('.vital-signs-panel__list .el-table__row', { hasText: today })
    await listed.waitFor()
    await listed.filter({ hasText: '120/80' }).filter({ hasText: '李晓梅' }).waitFor()
    await listed.locator('.vital-signs-panel__event', { hasText: '手术' }).waitFor()

    // The view sheet: the two pressures in the halves of the day's cell, and the ECharts curves
    // with 不升 written in blue under the 35 ℃ line of the 12时 column (the third day of the page).
    await panel.locator('.vital-signs-panel__modes label', { hasText: '视图模式' }).click()
    const sheet = panel.locator('.temperature-sheet')
    const viewPressure = sheet.locator('.bottom-table tr', { hasText: '血压' }).locator('td').nth(2)
    assert.deepEqual(await viewPressure.locator('.halves span').allTextContents(), ['120/80', '126/84'])
    await sheet.locator('.bottom-table tr', { hasText: '体重' }).filter({ hasText: '卧床' }).waitFor()
    assert.ok(!(await sheet.locator('.bottom-table tr', { hasText: '体重' }).innerText()).includes('-1'))
    // No skin test this week: the header names none.
    assert.ok(!(await sheet.innerText()).includes('皮试'), 'no 皮试 without a skin test')
    await sheet.locator('.chart-echarts canvas').waitFor()
    await page.waitForFunction(bluePixelsUnder35, 2 * 6 + 3)
    assert.equal(await page.evaluate(bluePixelsUnder35, 2 * 6 + 4), 0, 'nothing under 16时')

    // The kit's sheet of the week holds the axillary mark of the day (不升 is no temperature
    // for the kit) and the two pressures split in halves by the program.
    await panel.locator('.vital-signs-panel__modes label', { hasText: '打印模式' }).click()
    const temperature = panel.locator('#svgCenter .tc-temp')
    await temperature.first().waitFor()
    assert.deepEqual(await temperature.locator('title').allTextContents(), ['腋温：37.5'])
    const printPressure = panel
      .locator('tr', { has: page.locator('td.tc-label', { hasText: /^血压/ }) })
      .locator('td')
      .nth(3)
    assert.deepEqual(await printPressure.locator('.bp-half').allTextContents(), ['120/80', '126/84'])
    const printWeight = panel.locator('tr', { has: page.locator('td.tc-label', { hasText: /^体重/ }) })
    assert.ok((await printWeight.innerText()).includes('卧床'), 'the print sheet reads 卧床')

    // A second record of the same day: the server's refusal, the dialog stays open.
    await panel.locator('.vital-signs-panel__modes label', { hasText: '列表模式' }).click()
    await panel.locator('.vital-signs-panel__add').click()
    await dialog.locator('.vital-grid').waitFor()
    await dialog.locator('.vital-grid__row-12 .vital-grid__pulse input').fill('76')
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '该日期已有体温记录')
    await dialog.locator('.vital-grid').waitFor()
  })
})

/** The nursing station with the stay `patient` of the ward `wardName` chosen. */
async function openStay(page, wardName, patient) {
  await openInStore(page, nurse, hospital, PATH)
  await page.locator('.patient-list-panel').waitFor()
  await choose(page, '.patient-list-panel__ward', wardName)
  await page.locator('.patient-row', { hasText: patient }).click()
  await page.locator('.patient-header', { hasText: patient }).waitFor()
}

test('without the kit script the print mode stays empty and says why on the console', async (t) => {
  await withPage(t, async (page, problems) => {
    await page.route('**/vendor/tempchart.min.js', (r) => r.abort())
    await openStay(page, ward.name, name)
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '体温' }).click()
    const panel = page.locator('.vital-signs-panel')
    const message = page.waitForEvent('console', (m) => m.text().startsWith('[TemperatureChart]'))
    await panel.locator('.vital-signs-panel__modes label', { hasText: '打印模式' }).click()
    assert.equal(
      (await message).text(),
      '[TemperatureChart] tempchart 库未加载，请确认 index.html 中已引入 tempchart.min.js',
    )
    await panel.locator('.temperature-chart-host').waitFor({ state: 'attached' })
    assert.equal(await panel.locator('.temperature-chart-host').innerHTML(), '')
    assert.ok(!problems.some((p) => /Content Security Policy/i.test(p)), problems.join('\n'))
  })
})

test('the 护理 tab sums up the stay: a bed by ward and number, a waiting stay in red', async (t) => {
  // The demo's 内科一病区: 林秀英 in bed 01, 宋建平 waiting for a bed.
  await withPage(t, async (page) => {
    await openStay(page, '内科一病区', '林秀英')
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '护理' }).click()
    const bed = page.locator('.patient-care-records__bed')
    await bed.filter({ hasText: '内科一病区01床' }).waitFor()
    assert.equal(await bed.evaluate((e) => getComputedStyle(e).color), 'rgb(48, 49, 51)')
    await page.locator('.patient-row', { hasText: '宋建平' }).click()
    await page.locator('.patient-header', { hasText: '宋建平' }).waitFor()
    await bed.filter({ hasText: '待分床' }).waitFor()
    assert.equal(await bed.evaluate((e) => getComputedStyle(e).color), 'rgb(245, 108, 108)')
  })
})
