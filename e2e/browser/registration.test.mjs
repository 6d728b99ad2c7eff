// The registration page and the quick registration dialog against the real business server and
// settlement assistant: plain and insured registrations, the insurance's refusals and lost
// answers, 退号 with and without the assistant, and the quick registration of both desks.
import { test, after, before } from 'node:test'
import assert from 'node:assert/strict'
import { ASSISTANT, control, startAssistant } from './assistant.mjs'
import { BUSINESS, login, storeSession, waitForRoute, withPage, PAGE_ORIGIN, shown } from './lib.mjs'
import { sleep, THROTTLE_MS } from './login-helpers.mjs'

// Persons of the assistant's seed, by person number (what its voucher scanner "sees").
const FILED = { psnNo: '61000006000000003456', name: '赵卫东', certno: '610113195902281219' }

let stopAssistant = null
before(async () => {
  stopAssistant = await startAssistant()
})
after(async () => {
  await stopAssistant?.()
})

const dialog = (page, title) => page.locator('.pub_dialog', { hasText: title }).first()
let serial = 0
// A name no seeded patient has, so a search by it finds this test's registrations only.
const freshName = () =>
  `测试${'甲乙丙丁戊己庚辛壬癸'[serial++ % 10]}${'子丑寅卯辰巳午未申酉'[Date.now() % 10]}`

async function pick(page, scope, text) {
  await scope.locator('.el-select__wrapper').click()
  const item = page.locator('.el-select-dropdown__item:visible', text ? { hasText: text } : {}).first()
  await item.click()
}

async function openRegister(page, user) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/index.html#/register-m/register`)
  await waitForRoute(page, '/register-m/register')
  await page.locator('.register-table').waitFor()
}

/** Fills the registration part of the open dialog: 内科, its first doctor, the clinic type and fee. */
async function fillRegistration(page, d, { clinicType = '普通门诊', fee = '10' } = {}) {
  await pick(page, d.locator('.reg-department'), '内科')
  // The department's list closes first, so the first visible option is a doctor's.
  await page.locator('.el-select-dropdown__item:visible', { hasText: '中医科' }).waitFor({ state: 'hidden' })
  await pick(page, d.locator('.reg-doctor'))
  await pick(page, d.locator('.reg-clinic-type'), clinicType)
  await d.locator('.reg-fee input').fill(fee)
}

const row = (page, name) => page.locator('.register-table .el-table__body tr', { hasText: name }).first()

/** The registrations of a patient name in the user's first institution, newest first. */
async function registrationsOf(user, name) {
  const headers = {
    [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
    'Client-Id': 'merchant',
    Platform: 'WEB',
    'User-Id': String(user.userId),
    'Merchant-Id': String(user.merchantId),
    'Store-Id': String(user.storeList[0].id),
  }
  const query = `pageNum=1&pageSize=50&condition=${encodeURIComponent(name)}`
  const res = await fetch(`${BUSINESS}/outpatient-api/v1/patient/registration/page?${query}`, { headers })
  const body = await res.json()
  assert.equal(body.code, 200, body.message)
  return body.result.list
}

async function contextOf(id) {
  const res = await fetch(`${ASSISTANT}/chs/api/settle/outpatient/context?registrationId=${id}&scene=CLINIC`)
  return (await res.json()).result
}

/** Reads FILED's voucher in the insured-person dialog and confirms the person. */
async function readInsuredPerson(page, d) {
  await d.locator('.reg-insured-btn').click()
  const insured = dialog(page, '参保人查询及备案')
  await insured.waitFor()
  await insured.locator('.insured-read-btn').click()
  await insured.locator('.insured-base-name', { hasText: FILED.name }).waitFor()
  await insured.locator('.pub_dialog-ok').click()
  await d.locator('.reg-person', { hasText: `${FILED.name}（${FILED.psnNo}）` }).waitFor()
}

/** 新增 as FILED through the insured-person dialog, filled and confirmed. */
async function registerInsured(page, d, fill = {}) {
  await page.locator('.register-add').click()
  await readInsuredPerson(page, d)
  await fillRegistration(page, d, fill)
  await d.locator('.pub_dialog-ok').click()
}

test('a plain registration: the checks, "挂号成功" and "—" as its insurance status', async (t) => {
  await control({ clear: true })
  const user = await login('admin')
  const name = freshName()
  await withPage(t, async (page) => {
    await openRegister(page, user)
    await page.locator('.register-add').click()
    const d = dialog(page, '挂号登记')
    await d.waitFor()
    assert.equal(await d.locator('.pub_dialog-ok').innerText(), '确认挂号')
    await d.locator('.reg-person-none').waitFor()

    await d.locator('.reg-name input').fill(name)
    await d.locator('.reg-idcard input').fill('12345')
    await fillRegistration(page, d, { fee: '1.234' })
    await d.locator('.pub_dialog-ok').click()
    await d.locator('.el-form-item__error', { hasText: '证件号码格式不正确' }).waitFor()
    await d.locator('.el-form-item__error', { hasText: '请输入合法金额，最多两位小数' }).waitFor()

    await d.locator('.reg-idcard input').fill('110101199003074514')
    await d.locator('.reg-fee input').fill('0')
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '挂号成功')
    await d.waitFor({ state: 'hidden' })
    const r = row(page, name)
    await r.waitFor()
    assert.equal((await r.locator('.register-status').innerText()).trim(), '待诊')
    assert.equal((await r.locator('.register-insurance').innerText()).trim(), '—')
    const [saved] = await registrationsOf(user, name)
    assert.equal(saved.patient.gender, 1)
    assert.equal(saved.patient.birthday, '1990-03-07')
  })
})

test('a picked patient fills and locks the form; changing a registration never offers 医保挂号', async (t) => {
  await control({ clear: true })
  const user = await login('admin')
  await withPage(t, async (page) => {
    await openRegister(page, user)
    await page.locator('.register-add').click()
    const d = dialog(page, '挂号登记')
    await d.locator('.reg-name input').fill('张建国')
    await d.locator('.reg-name-search').click()
    const list = dialog(page, '患者列表')
    await list
      .locator('.patient-picker__table .el-table__body tr', { hasText: '13805710001' })
      .first()
      .waitFor()
    await list.getByRole('button', { name: '选择' }).first().click()
    await list.waitFor({ state: 'hidden' })
    assert.equal(await d.locator('.reg-name input').inputValue(), '张建国')
    assert.equal(await d.locator('.reg-idcard input').inputValue(), '610102196505123418')
    assert.ok(await d.locator('.reg-name input').isDisabled())
    assert.ok(await d.locator('.reg-idcard input').isDisabled())
    await d.locator('.reg-clear').click()
    assert.equal(await d.locator('.reg-name input').inputValue(), '')
    assert.ok(await d.locator('.reg-name input').isEnabled())

    await d.locator('.reg-name input').fill('张建国')
    await d.locator('.reg-name-search').click()
    await list.getByRole('button', { name: '选择' }).first().click()
    await fillRegistration(page, d, { fee: '5.5' })
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '挂号成功')

    const r = row(page, '张建国')
    await r.locator('.register-edit').click()
    await d.locator('.pub_dialog-ok', { hasText: '确认修改' }).waitFor()
    await page.waitForFunction(() => document.querySelector('.reg-name input')?.value === '张建国')
    assert.ok(await d.locator('.reg-insured-btn').isDisabled())
    await d.locator('.reg-fee input').fill('6')
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '修改成功')
  })
})

test('an insured registration through the insured-person dialog, and 退号 cancelling it first', async (t) => {
  await control({ clear: true, scannedCode: FILED.psnNo })
  const user = await login('admin')
  await withPage(t, async (page) => {
    await openRegister(page, user)
    await page.locator('.register-add').click()
    const d = dialog(page, '挂号登记')
    await readInsuredPerson(page, d)
    assert.equal(await d.locator('.reg-name input').inputValue(), FILED.name)
    assert.ok(await d.locator('.reg-name input').isDisabled())
    assert.ok(await d.locator('.reg-idcard input').isDisabled())
    await fillRegistration(page, d, { clinicType: '急诊' })
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '医保挂号成功')
    await d.waitFor({ state: 'hidden' })

    const [saved] = await registrationsOf(user, FILED.name)
    assert.match(saved.code, /^REG\d{16}$/)
    const r = page.locator('.register-table .el-table__body tr', { hasText: saved.code })
    await r.locator('.register-insurance', { hasText: '已挂号' }).waitFor()
    const ctx = await contextOf(saved.id)
    assert.equal(ctx.status, 'CHS_REGISTERED')
    assert.equal(ctx.iptOtpNo, saved.code)

    await r.locator('.register-cancel').click()
    await page.locator('.el-message-box').getByRole('button', { name: '确认' }).click()
    await shown(page, '退号成功')
    assert.equal((await contextOf(saved.id)).status, 'INIT')
    await r.locator('.register-status', { hasText: '退号' }).waitFor()
  })
})

test('refused, repeated and lost insurance answers: only a standing insurance registration keeps the save', async (t) => {
  const user = await login('admin')
  await withPage(t, async (page) => {
    await openRegister(page, user)
    const d = dialog(page, '挂号登记')
    const attempt = () => registerInsured(page, d)
    const before = (await registrationsOf(user, FILED.name)).length
    const newest = async () => {
      const list = await registrationsOf(user, FILED.name)
      assert.equal(list.length, before + done)
      return list[0]
    }
    let done = 0

    // Refused by the insurance: the saved registration is cancelled again.
    await control({
      clear: true,
      scannedCode: FILED.psnNo,
      register: { outcome: 'reject', message: '停保', times: 1 },
    })
    await attempt()
    await shown(page, '医保挂号被医保侧拒绝：停保')
    await d.locator('.pub_dialog-close').first().click()
    done++
    assert.equal((await newest()).status, 3)

    // A repeat carrying the first result: the registration stands.
    await control({
      clear: true,
      scannedCode: FILED.psnNo,
      faults: {
        settleRegister: { code: 'CHS_REGISTER_IDEMPOTENT', message: '本次医保挂号已提交过，返回首次结果' },
      },
    })
    await sleep(THROTTLE_MS)
    await attempt()
    await shown(page, '医保挂号成功')
    done++
    assert.equal((await newest()).status, 0)

    // The answer lost, the visit registered all the same: the context says so and it stays.
    await control({
      clear: true,
      scannedCode: FILED.psnNo,
      register: { outcome: 'timeoutUnknown', made: true, times: 1 },
    })
    await sleep(THROTTLE_MS)
    await attempt()
    await shown(page, '医保挂号成功')
    done++
    const kept = await newest()
    assert.equal(kept.status, 0)
    assert.equal((await contextOf(kept.id)).status, 'CHS_REGISTERED')

    // The answer lost and nothing registered: cancelled as a failure.
    await control({
      clear: true,
      scannedCode: FILED.psnNo,
      register: { outcome: 'timeoutUnknown', made: false, times: 1 },
    })
    await sleep(THROTTLE_MS)
    await attempt()
    await shown(page, '医保挂号超时，结果尚未确认')
    await d.locator('.pub_dialog-close').first().click()
    done++
    await page.waitForTimeout(300)
    assert.equal((await newest()).status, 3)
  })
})

test('quick registration: the doctor station and the cashier save, the name warns, a voucher fills the patient', async (t) => {
  await control({ clear: true, scannedCode: FILED.psnNo })
  const user = await login('admin')
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)

    await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=quick-register&source=1`)
    const d = dialog(page, '登记')
    await d.waitFor()
    await d.locator('.quick-name input').focus()
    await d
      .locator('.name-autocomplete__warning', { hasText: '患者可能已经存在，请留意，尽量不要重复创建' })
      .waitFor()
    await d.locator('.quick-name input').fill('张建国')
    await d.locator('.name-autocomplete__item', { hasText: '张建国' }).first().click()
    assert.ok(await d.locator('.quick-idcard input').isDisabled())
    await d.locator('.quick-clear').click()
    assert.equal(await d.locator('.quick-name input').inputValue(), '')

    // An electronic voucher fills the patient.
    await d.locator('.quick-voucher').click()
    await page.locator('.quick-voucher__type-01').click()
    await shown(page, '医保读卡成功：医保电子凭证')
    assert.equal(await d.locator('.quick-name input').inputValue(), FILED.name)
    assert.equal(await d.locator('.quick-idcard input').inputValue(), FILED.certno)

    await d.locator('.pub_dialog-ok').click()
    await d.locator('.el-form-item__error', { hasText: '请选择科室' }).waitFor()
    await pick(page, d.locator('.quick-department'), '内科')
    await pick(page, d.locator('.quick-clinic-type'), '普通门诊')
    await sleep(THROTTLE_MS)
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '挂号成功')
    const saved = JSON.parse(await page.locator('#quick-saved').innerText())
    assert.equal(saved.source, 1)
    assert.equal(saved.type, 2)
    assert.equal(saved.doctorId, user.userId)

    const name = freshName()
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=quick-register&source=2`)
    await d.waitFor()
    assert.equal(await d.locator('.quick-department').count(), 0)
    await d.locator('.quick-name input').fill(name)
    await d.locator('.quick-idcard input').fill('110101199003074514')
    await pick(page, d.locator('.quick-clinic-type'), '急诊')
    await sleep(THROTTLE_MS)
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '登记成功')
    const bill = JSON.parse(await page.locator('#quick-saved').innerText())
    assert.equal(bill.registration.source, 2)
    assert.equal(bill.registration.patient.name, name)
  })
})

// Last: it stops the assistant.
test('退号 with the assistant stopped shows the channel message and keeps the registration', async (t) => {
  await control({ clear: true, scannedCode: FILED.psnNo })
  const user = await login('admin')
  await withPage(t, async (page) => {
    await openRegister(page, user)
    const d = dialog(page, '挂号登记')
    await registerInsured(page, d)
    await shown(page, '医保挂号成功')
    const [saved] = await registrationsOf(user, FILED.name)

    await stopAssistant()
    stopAssistant = null
    const r = page.locator('.register-table .el-table__body tr', { hasText: saved.code })
    await r.locator('.register-cancel').click()
    await page.locator('.el-message-box').getByRole('button', { name: '确认' }).click()
    await shown(page, '医保本机中台不可达')
    await page.waitForTimeout(300)
    const [after] = await registrationsOf(user, FILED.name)
    assert.equal(after.id, saved.id)
    assert.equal(after.status, 0)
  })
})
