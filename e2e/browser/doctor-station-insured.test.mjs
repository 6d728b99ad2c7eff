// The doctor station with the settlement assistant: finishing an insured visit tells the insurance its
// diagnoses once, a short stock refuses the submit when the institution says so, and with the
// assistant gone 就诊完成 still stands.
import { test, after, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, withPage, WAIT_MS, shown } from './lib.mjs'
import { sql } from './login-helpers.mjs'
import { startAssistant } from './assistant.mjs'
import {
  AMOXICILLIN,
  bar,
  box,
  message,
  openStation,
  park,
  receive,
  register,
  registerInsured,
  scan,
  sleep,
  THROTTLE_MS,
  visitOf,
  writeRecord,
} from './doctor-station-helpers.mjs'

let stopAssistant = null
before(async () => {
  stopAssistant = await startAssistant()
})
after(async () => {
  await stopAssistant?.()
})

test('finishing an insured visit uploads its diagnoses once; 修改 and finishing again send nothing', async (t) => {
  const doctor = await login('wangjg')
  const name = `门诊乙${Date.now() % 100000}`
  const reg = await register(doctor, { name, gender: 2, mobile: '13900000002' })
  const chs = await registerInsured(reg.id)
  await withPage(t, async (page) => {
    const uploads = []
    page.on('request', (r) => {
      if (r.url().includes('mdtrtInfoUp')) uploads.push(r.postDataJSON())
    })
    await openStation(page, doctor)
    await receive(page, name)
    await bar(page)
      .locator('.visit-chs', { hasText: `医保就诊：${chs.mdtrtId}` })
      .waitFor()
    await bar(page).getByText('待上传诊断').waitFor()
    await writeRecord(page, '急性支气管炎')
    await park(page)

    const finish = async () => {
      await page.locator('.visit-finish').click()
      const confirm = box(page, '确定诊断完成?')
      await confirm.locator('.el-button', { hasText: '确认' }).click()
      await page.locator('.visit-reopen').waitFor()
    }
    await finish()
    await shown(page, '医保诊断上传成功')
    await bar(page).getByText('诊断已上传').waitFor()
    assert.equal(uploads.length, 1)
    assert.deepEqual(
      uploads[0].diseinfo.map((d) => [d.diagCode, d.diagType, d.diagSrtNo]),
      [['J20.900', '1', 1]],
    )
    assert.equal(uploads[0].mdtrtinfo.mdtrtId, chs.mdtrtId)

    await sleep(THROTTLE_MS)
    await page.locator('.visit-reopen').click()
    await page.locator('.visit-finish').waitFor()
    await sleep(THROTTLE_MS)
    await finish()
    await sleep(500)
    assert.equal(uploads.length, 1)
    assert.equal(await message(page, '医保诊断上传失败').count(), 0)
    assert.equal((await visitOf(doctor, reg.id)).status, 2)
  })
})

test('a short stock refuses the submit when the institution says 不可提交', async (t) => {
  const doctor = await login('wangjg')
  const name = `门诊己${Date.now() % 100000}`
  await register(doctor, { name, gender: 1 })
  sql(
    `UPDATE docs SET body = json_set(body, '$.prescriptionInventoryNotEnough', json('false')) WHERE kind = 'outpatientSetting'`,
  )
  try {
    await withPage(t, async (page) => {
      await openStation(page, doctor)
      await receive(page, name)
      await writeRecord(page, '急性支气管炎')
      await page.locator('.add-west').click()
      await scan(page.locator('.west-pres .pres-search input'), AMOXICILLIN)
      const count = page.locator('.west-pres .west-count input')
      await count.waitFor()
      await count.fill('500')
      await count.press('Tab')
      await page.locator('.visit-submit').click()
      await page.locator('.el-message--error', { hasText: '库存不足' }).first().waitFor({ timeout: WAIT_MS })
      assert.equal(await box(page, '诊断完成，是否立即去收费?').count(), 0)
      await bar(page).getByText('就诊号：').waitFor()
    })
  } finally {
    sql(
      `UPDATE docs SET body = json_set(body, '$.prescriptionInventoryNotEnough', json('true')) WHERE kind = 'outpatientSetting'`,
    )
  }
})

test('with the assistant stopped, 就诊完成 still stands', async (t) => {
  const doctor = await login('wangjg')
  const name = `门诊庚${Date.now() % 100000}`
  const reg = await register(doctor, { name, gender: 1 })
  await registerInsured(reg.id)
  await withPage(t, async (page) => {
    await openStation(page, doctor)
    await receive(page, name)
    await bar(page).getByText('待上传诊断').waitFor()
    await writeRecord(page, '急性支气管炎')
    await park(page)
    await stopAssistant()
    stopAssistant = null
    await page.locator('.visit-finish').click()
    await box(page, '确定诊断完成?').locator('.el-button', { hasText: '确认' }).click()
    await page.locator('.visit-reopen').waitFor()
    await page.locator('.el-message--error').first().waitFor()
    assert.equal((await visitOf(doctor, reg.id)).status, 2)
  })
})
