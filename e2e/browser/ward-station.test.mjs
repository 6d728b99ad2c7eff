// The ward frame against the worker's own business server: the inpatient list paging itself full in a
// high window and by scrolling in a low one, the chosen patient across reloads and searches, the
// discharged and settlement tabs' requests, stale detail and list answers, the tabs by role, and
// the patient information panel. The 45 stays of the test's own ward are made here.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, login, residentId, storeSession, withPage, WAIT_MS } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'
import { choose } from './settlement-helpers.mjs'

const PATH = '/doctor-m/clinical-care'
const API = '/inpatient-api/v1/inpatient'
const STAYS = 45
let admin
let doctor
let nurse
let hospital
let ward
/** The ward's stays in the order the list shows them: {id, name}. */
let stays = []

const tag = Date.now().toString(36).slice(-4)

before(async () => {
  admin = await login('admin')
  doctor = await login('wangjg')
  nurse = await login('lixm')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const wardName = `医站病区${tag}`
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name: wardName,
    status: '1',
    building: '住院楼',
    floors: '["1"]',
    relatedDeptIds: [String(dept.id)],
  })
  ward = (await storeCall(admin, hospital, 'GET', `${API}/ward/list`)).find((w) => w.name === wardName)
  assert.ok(ward)
  for (let i = 0; i < STAYS; i++) {
    const name = `医站${tag}${String(i).padStart(2, '0')}`
    const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
      name,
      idCard: residentId('19700101'),
      gender: 1 + (i % 2),
      birthday: '1970-01-01',
      mobile: '13900003333',
    })
    await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
      patientId: patient.id,
      patientName: name,
      idCard: patient.idCard,
      paymentType: '07',
      deptId: String(dept.id),
      wardId: String(ward.id),
      admissionDate: `2026-12-01 ${String(8 + (i % 10)).padStart(2, '0')}:00:00`,
      admissionStatus: String(1 + (i % 3)),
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
    pageSize: 100,
  })
  stays = listed.list.map((s) => ({ id: s.id, name: s.patientDetail?.name ?? s.patientName }))
  assert.equal(stays.length, STAYS)
})

const LIST_PATH = /\/(doctorStation\/pageDoctorStation|nursingStation\/pageNursingStation)$/

/** Every list request the page sends, by its body. */
function listRequests(page) {
  const bodies = []
  page.on('request', (r) => {
    if (r.method() === 'POST' && LIST_PATH.test(new URL(r.url()).pathname))
      bodies.push(JSON.parse(r.postData() ?? '{}'))
  })
  return bodies
}
const ofWard = (bodies) => bodies.filter((b) => b.wardId === Number(ward.id))
/** The next list request whose body passes `check`, as its body. */
const nextList = (page, check = () => true) =>
  page
    .waitForResponse(
      (r) =>
        r.request().method() === 'POST' &&
        LIST_PATH.test(new URL(r.url()).pathname) &&
        check(JSON.parse(r.request().postData() ?? '{}')),
    )
    .then((r) => JSON.parse(r.request().postData() ?? '{}'))
const active = (page, name) => page.locator('.patient-row.is-active', { hasText: name })

const rows = (page) => page.locator('.patient-row')
const row = (page, name) => page.locator('.patient-row', { hasText: name })
const header = (page) => page.locator('.patient-header')

async function openStation(page, user = doctor) {
  await openInStore(page, user, hospital, PATH)
  await page.locator('.patient-list-panel').waitFor()
}

// The ward's first page answered and drawn: the whole list shown before it holds the ward's stays
// too, so a row of the ward being visible says nothing about the choice having reached the list.
async function chooseWard(page) {
  const listed = nextList(page, (b) => b.wardId === Number(ward.id))
  await choose(page, '.patient-list-panel__ward', ward.name)
  await listed
  await row(page, stays[0].name).waitFor()
}

async function search(page, text) {
  await page.locator('.patient-list-panel__search input').fill(text)
  await page.locator('.patient-list-panel__search input').press('Enter')
}

/** The harness page of a widget as `user` working in the hospital. */
async function openWidget(page, user, query) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.evaluate((s) => sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(s)), hospital)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?${query}`)
}

test('45 stays load pages 1 to 3 by themselves in a high window, page 2 only on scrolling in a low one', async (t) => {
  await withPage(t, async (page) => {
    await page.setViewportSize({ width: 1440, height: 6500 })
    const bodies = listRequests(page)
    await openStation(page)
    await chooseWard(page)
    // The whole list (the demo's stays with the ward's) may still be drawn with its own end line
    // until the ward's pages replace it: wait for the ward's count, then its end line.
    await page.waitForFunction((n) => document.querySelectorAll('.patient-row').length === n, STAYS, {
      timeout: WAIT_MS,
    })
    await page.locator('.patient-list-panel__more', { hasText: '没有更多数据了' }).waitFor()
    assert.equal(await rows(page).count(), STAYS)
    assert.deepEqual(
      ofWard(bodies).map((b) => b.pageNum),
      [1, 2, 3],
    )
    assert.ok(ofWard(bodies).every((b) => b.pageSize === 20 && b.inpatientStatus === 1))
  })
  await withPage(t, async (page) => {
    const bodies = listRequests(page)
    await openStation(page)
    await chooseWard(page)
    await page.locator('.patient-list-panel__rows').evaluate(() => new Promise((r) => setTimeout(r, 500)))
    assert.deepEqual(
      ofWard(bodies).map((b) => b.pageNum),
      [1],
    )
    assert.equal(await rows(page).count(), 20)
    await page.locator('.patient-list-panel__rows').evaluate((el) => (el.scrollTop = el.scrollHeight))
    await row(page, stays[20].name).waitFor()
    assert.deepEqual(
      ofWard(bodies).map((b) => b.pageNum),
      [1, 2],
    )
  })
})

test('a reload keeps the chosen patient; a search that drops it chooses the first', async (t) => {
  await withPage(t, async (page) => {
    await openStation(page)
    await chooseWard(page)
    await row(page, stays[2].name).click()
    await header(page).filter({ hasText: stays[2].name }).waitFor()
    const reloaded = nextList(page)
    await search(page, '')
    await reloaded
    await active(page, stays[2].name).waitFor()
    await search(page, stays[4].name)
    await page.waitForFunction(() => document.querySelectorAll('.patient-row').length === 1)
    await active(page, stays[4].name).waitFor()
    await header(page).filter({ hasText: stays[4].name }).waitFor()
  })
})

test('the discharged tab sends settlementStatus 1 without bedStatus; back again it sends none', async (t) => {
  await withPage(t, async (page) => {
    await openStation(page)
    await rows(page).first().waitFor()
    const dischargedSent = nextList(page, (b) => b.inpatientStatus === 2)
    await page.locator('.patient-list-panel__tabs label', { hasText: '出院' }).click()
    const discharged = await dischargedSent
    await page.locator('.patient-list-panel__settlement').waitFor()
    assert.equal(discharged.inpatientStatus, 2)
    assert.equal(discharged.settlementStatus, 1)
    assert.ok(!('bedStatus' in discharged))
    // Doctors have no 本人患者 on the discharged tab.
    assert.equal(await page.locator('.patient-list-panel__own').count(), 0)
    const backSent = nextList(page, (b) => b.inpatientStatus === 1)
    await page.locator('.patient-list-panel__tabs label', { hasText: '在院' }).click()
    const back = await backSent
    await page.locator('.patient-list-panel__own').waitFor()
    assert.ok(!('settlementStatus' in back))
  })
})

/** "YYYY-MM-DD" of the same day a month back, clamped to the month's end as the page counts it. */
function monthBack(d = new Date()) {
  const day = d.getDate()
  const m = new Date(d.getFullYear(), d.getMonth() - 1, 1)
  const last = new Date(m.getFullYear(), m.getMonth() + 1, 0).getDate()
  m.setDate(Math.min(day, last))
  return ymd(m)
}
const ymd = (d) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`

test('settlement tab 3 starts with the range from one month ago to today', async (t) => {
  await withPage(t, async (page) => {
    await openWidget(page, admin, 'widget=ward-frame&path=/inpatient-m/settlement&source=settlement')
    await page.locator('.patient-list-panel__tabs label', { hasText: '已结算' }).waitFor()
    assert.equal(await page.locator('.patient-list-panel__range').count(), 0)
    const settledSent = nextList(page, (b) => 'dischargeDateStart' in b)
    await page.locator('.patient-list-panel__tabs label', { hasText: '已结算' }).click()
    const inputs = page.locator('.patient-list-panel__range input')
    await inputs.first().waitFor()
    assert.equal(await inputs.nth(0).inputValue(), monthBack())
    assert.equal(await inputs.nth(1).inputValue(), ymd(new Date()))
    const last = await settledSent
    assert.deepEqual(
      [last.dischargeDateStart, last.dischargeDateEnd, last.inpatientStatus, last.settlementStatus],
      [monthBack(), ymd(new Date()), 2, 3],
    )
    assert.ok(!('bedStatus' in last))
    assert.equal(
      await page.locator('.patient-list-panel__search input').getAttribute('placeholder'),
      '姓名/住院号/身份证号',
    )
  })
})

test('two quick choices show the second detail when the first answers last; an older list answer is dropped', async (t) => {
  await withPage(t, async (page) => {
    await openStation(page)
    await chooseWard(page)
    const [first, second] = [stays[6], stays[7]]
    let release
    const held = new Promise((r) => (release = r))
    await page.route(`**${API}/nursingStation/${first.id}`, async (route) => {
      await held
      await route.continue()
    })
    const detailOf = (stay) => (r) =>
      r.request().method() === 'GET' && r.url().endsWith(`/nursingStation/${stay.id}`)
    const firstAnswered = page.waitForResponse(detailOf(first), { timeout: WAIT_MS })
    const secondAnswered = page.waitForResponse(detailOf(second))
    await row(page, first.name).click()
    await row(page, second.name).click()
    await secondAnswered
    await header(page).filter({ hasText: second.name }).waitFor()
    release()
    await firstAnswered
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100))))
    assert.ok((await header(page).textContent()).includes(second.name))
    assert.ok(!(await header(page).textContent()).includes(first.name))

    // A slow answer to the older search never replaces the rows of the newer one.
    const [older, newer] = [stays[10], stays[11]]
    let releaseList
    const heldList = new Promise((r) => (releaseList = r))
    await page.route(`**${API}/doctorStation/pageDoctorStation`, async (route) => {
      if (
        route.request().method() === 'POST' &&
        JSON.parse(route.request().postData() ?? '{}').detail === older.name
      )
        await heldList
      await route.continue()
    })
    const olderAnswered = page.waitForResponse(
      (r) =>
        r.request().method() === 'POST' &&
        r.url().endsWith('/pageDoctorStation') &&
        JSON.parse(r.request().postData()).detail === older.name,
      { timeout: WAIT_MS },
    )
    await search(page, older.name)
    await search(page, newer.name)
    await page.waitForFunction((n) => {
      const names = [...document.querySelectorAll('.patient-row')].map((r) => r.textContent)
      return names.length === 1 && names[0].includes(n)
    }, newer.name)
    releaseList()
    await olderAnswered
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100))))
    assert.equal(await rows(page).count(), 1)
    assert.equal(await row(page, newer.name).count(), 1)
  })
})

test("a nurse has no 费用 tab; a doctor's 信息 is read-only, the 打印 buttons disabled, the fees the account's", async (t) => {
  await withPage(t, async (page) => {
    await openWidget(page, nurse, 'widget=ward-frame&path=/nurse-m/nursing-station&source=nurse')
    await page.locator('.patient-row').first().waitFor()
    await page.locator('.care-panel__tabs').waitFor()
    const tabs = await page.locator('.care-panel__tabs .el-tabs__item').allTextContents()
    assert.deepEqual(
      tabs.map((s) => s.trim()),
      ['医嘱', '诊断', '病历', '护理', '体温', '信息'],
    )
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '信息' }).click()
    assert.equal(await page.locator('#ward-frame-readonly').textContent(), 'false')
  })
  await withPage(t, async (page) => {
    await openStation(page)
    await chooseWard(page)
    await row(page, stays[1].name).click()
    await page.locator('.care-panel__tabs').waitFor()
    const tabs = await page.locator('.care-panel__tabs .el-tabs__item').allTextContents()
    assert.equal(tabs.length, 7)
    // The header's fee line is the stay's account (no deposits, no fees yet).
    await header(page).locator('.patient-header__fee--prepayFee', { hasText: '0.00' }).waitFor()
    const print = page.locator('.clinical-care-page__print')
    assert.ok(await print.isDisabled())
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '信息' }).click()
    await page.locator('.patient-info-panel').waitFor()
    assert.equal(await page.locator('.patient-info-panel__actions').count(), 0)
    assert.ok(await page.locator('.patient-info-panel__address input').isDisabled())
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '体温' }).click()
    assert.ok(await page.locator('.clinical-care-page__print').isDisabled())
    assert.equal(
      await page.evaluate(() => (window.__messages ?? []).some((m) => m.text.includes('正在打印'))),
      false,
    )
  })
})

test('the information panel: beds by bed status, 36.55 keeps 36.5, a current entry without names', async (t) => {
  const [assigned, waiting] = [stays[20], stays[21]]
  sql(`UPDATE admissions SET bed_status = '2' WHERE id = ${Number(assigned.id)}`)
  sql(`UPDATE admissions SET bed_status = '3' WHERE id = ${Number(waiting.id)}`)
  // A transfer leaves the stay a current staff entry without anyone.
  sql(`UPDATE admission_staff SET is_current = 0 WHERE admission_id = ${Number(waiting.id)}`)
  sql(
    `INSERT INTO admission_staff (admission_id, is_current, created_by, created_name, created_at)
     VALUES (${Number(waiting.id)}, 1, ${Number(admin.userId)}, '林志远', '2026-12-05 09:00:00')`,
  )
  const button = (page, text) => page.locator('.patient-info-panel__actions button', { hasText: text })
  await withPage(t, async (page) => {
    await openWidget(page, nurse, `widget=ward-info&id=${assigned.id}`)
    await page.locator('.patient-info-panel').waitFor()
    assert.ok(await button(page, '更换床位').isEnabled())
    assert.ok(await button(page, '分配床位').isDisabled())
  })
  await withPage(t, async (page) => {
    await openWidget(page, nurse, `widget=ward-info&id=${waiting.id}`)
    await page.locator('.patient-info-panel').waitFor()
    assert.ok(await button(page, '更换床位').isDisabled())
    assert.ok(await button(page, '分配床位').isEnabled())
    const temperature = page.locator('.patient-info-panel__temperature input')
    await temperature.pressSequentially('36.55')
    assert.equal(await temperature.inputValue(), '36.5')
    await page.locator('.patient-info-panel__staff-history', { hasText: '转科换区清空' }).waitFor()
    await page.locator('.patient-info-panel__pulse input').fill('200')
    await page.locator('#ward-info-check').click()
    await page.locator('#ward-info-valid', { hasText: 'false' }).waitFor()
  })
})
