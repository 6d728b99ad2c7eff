// What the doctor station's browser tests share: registrations made at the desk through the API
// (and, for insured ones, on the assistant), the station opened as a doctor, and the steps of a visit.
import assert from 'node:assert/strict'
import { BUSINESS, PAGE_ORIGIN, residentId, storeSession, waitForRoute, shown } from './lib.mjs'
import { ASSISTANT } from './assistant.mjs'

// A package of the amoxicillin batch B2504001 (52 boxes) carries this code.
export const AMOXICILLIN = '81001000000000000001'
const INSURED = { psnNo: '61000006000000003456', psnName: '赵卫东' }
export const THROTTLE_MS = 2100
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** One business-server call as `user` in their first institution. */
export async function call(user, method, path, body) {
  const headers = {
    [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
    'Client-Id': 'merchant',
    Platform: 'WEB',
    'User-Id': String(user.userId),
    'Merchant-Id': String(user.merchantId),
    'Store-Id': String(user.storeList[0].id),
    'Content-Type': 'application/json',
  }
  const res = await fetch(`${BUSINESS}${path}`, { method, headers, body: body && JSON.stringify(body) })
  return res.json()
}
export const ok = (answer) => {
  assert.equal(answer.code, 200, answer.message)
  return answer.result
}

export async function internalMedicine(user) {
  const stores = ok(await call(user, 'GET', '/merchant-api/v1/merchant/store/dept/search'))
  const own = stores.find((s) => String(s.merchantStoreId) === String(user.storeList[0].id))
  return own.storeOrDeptList.find((d) => d.merchantDeptName === '内科').merchantDeptId
}

/** A registration at the desk for the doctor `user`; answers the saved row. */
export async function register(user, patient) {
  const departmentId = await internalMedicine(user)
  return ok(
    await call(user, 'POST', '/outpatient-api/v1/patient/registration/save', {
      // The desk asks a new patient's ID number.
      patient: patient.id === undefined && !patient.idCard ? { ...patient, idCard: residentId() } : patient,
      registration: {
        type: 1,
        source: 3,
        departmentId,
        doctorId: user.userId,
        clinicType: '普通门诊',
        registrationFee: '10.00',
        paymentType: '1',
      },
    }),
  )
}

/** The insurance registration of the visit on the assistant, as the desk's insured save makes it. */
export async function registerInsured(registrationId) {
  const res = await fetch(`${ASSISTANT}/chs/api/settle/outpatient/register`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      registrationId: String(registrationId),
      scene: 'CLINIC',
      iptOtpNo: `OTP${registrationId}${Date.now()}`,
      psnInfo: { psnNo: INSURED.psnNo, psnName: INSURED.psnName },
      medType: '11',
      begntime: '2026-01-01 08:00:00',
    }),
  })
  const body = await res.json()
  assert.equal(String(body.code), '0', body.message)
  return body.result
}

export const visitOf = async (user, registrationId) =>
  ok(await call(user, 'GET', `/outpatient-api/v1/outpatient/info?registrationId=${registrationId}`))

export async function openStation(page, user) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/index.html#/outpatient-m/outpatient`)
  await waitForRoute(page, '/outpatient-m/outpatient')
  await page.locator('.user-list').waitFor()
}

export const message = (page, text) => page.locator('.el-message', { hasText: text }).first()
export const queueRow = (page, name) => page.locator('.queue-row', { hasText: name }).first()
export const bar = (page) => page.locator('.visit-bottom-bar')
export const box = (page, text) => page.locator('.el-message-box', { hasText: text })

/** Waits until the patient's visit is open and the queue shows them 就诊中. */
export async function received(page, name) {
  await queueRow(page, name).locator('.queue-state', { hasText: '就诊中' }).waitFor()
  await bar(page).getByText('就诊号：').waitFor()
}

/** Chooses the patient's waiting registration in the queue and waits until the visit is open. */
export async function receive(page, name) {
  await page.locator('.queue-row', { hasText: name }).filter({ hasText: '待诊' }).first().click()
  await received(page, name)
}

export async function writeRecord(page, diagnosis) {
  const complaint = page.locator('.field-chiefComplaint textarea').first()
  await complaint.fill('咳嗽三天')
  await complaint.blur()
  await page.locator('.search-diagnosis').click()
  const dialog = page.locator('.el-dialog', { hasText: '国临版诊断名称' })
  await dialog.locator('.diag-search input').fill(diagnosis)
  await dialog.locator('.diag-search input').press('Enter')
  await dialog
    .locator('.diag-table .el-table__row', { hasText: diagnosis })
    .first()
    .locator('.diag-add')
    .click()
  await dialog.locator('.pub_dialog-ok').click()
  await dialog.waitFor({ state: 'hidden' })
}

/** Types the keyword into a search box and picks the row naming `name`. */
// Typing alone opens the panel on the keyword's own answer. A click first would open it on the
// list of an empty search, and a row of that list clicked as the keyword's search replaces it is
// lost. The box is brought into view first: the panel floats where the box is when it opens.
export async function pickFrom(page, input, keyword, name) {
  await input.scrollIntoViewIfNeeded()
  await input.fill(keyword)
  const row = page.locator('.drug-search-panel .el-table__row:visible', { hasText: name }).first()
  await row.waitFor()
  await row.click()
}

export async function scan(input, code) {
  await input.click()
  await input.fill(code)
  await input.press('Enter')
}

export async function park(page) {
  await page.locator('.visit-save').click()
  await shown(page, '信息已保存')
  await sleep(THROTTLE_MS)
}
