// The order entry editors against the worker's own business server, as the doctor station's bottom
// bar drives them: a drug scanned twice, a self-supplied drug saved with count 0 and never asked
// about stock, and a service switched from body parts to acupoints.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, login, storeSession, withPage, WAIT_MS } from './lib.mjs'
import { sql, storeCall } from './login-helpers.mjs'
import { choose } from './settlement-helpers.mjs'

const API = '/inpatient-api/v1/inpatient'
// A package of the inpatient pharmacy's omeprazole batch carries this code; the Chinese-medicine
// pharmacy's 黄芪 batch gets one here, as a granule supplier's labelled bag would.
const WESTERN = '81011060000000000029'
const HERB = '81031000000000000240'

let doctor
let hospital
let stay

before(async () => {
  doctor = await login('wangjg')
  hospital = doctor.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the doctor works in the hospital')
  const listed = await storeCall(doctor, hospital, 'POST', `${API}/doctorStation/pageDoctorStation`, {
    inpatientStatus: 1,
    pageNum: 1,
    pageSize: 10,
  })
  stay = listed.list[0]
  assert.ok(stay, 'the hospital has a stay in hospital')
  sql(
    `INSERT OR IGNORE INTO inventory_trace_code (trace_code, batch_id, num, created_at) SELECT '${HERB}', id, 647, '2026-01-01 00:00:00' FROM inventory_batch WHERE batch_no = 'B2510240'`,
  )
})

async function openEditors(page, pharmacy) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, doctor)
  await page.evaluate((s) => sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(s)), hospital)
  const query = new URLSearchParams({
    widget: 'order-editors',
    admission: String(stay.id),
    patient: String(stay.patientId ?? ''),
    inpatientNo: String(stay.inpatientNo ?? ''),
    pharmacy,
  })
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?${query}`)
  await page.locator('.stock-search-bar__pharmacy', { hasText: pharmacy }).waitFor({ timeout: WAIT_MS })
}

const searchBox = (page) => page.locator('.stock-search-bar__box input')
const drugRows = (page) => page.locator('.medicine-editor .el-table__body-wrapper tr.el-table__row')

/** Types a code into the search box and presses Enter, as a scanner does. */
async function scan(page, code) {
  const input = searchBox(page)
  await input.click()
  await input.fill(code)
  await input.press('Enter')
}

/** Types a name and takes the first hit of the floating table. */
async function pick(page, text) {
  const input = searchBox(page)
  await input.click()
  await input.fill(text)
  await page.locator('.el-table__row:visible', { hasText: text }).first().click()
}

test('a drug scanned twice warns in the western pharmacy and makes two rows in the Chinese-medicine one', async (t) => {
  await withPage(t, async (page) => {
    await openEditors(page, '住院药房')
    assert.equal(await page.locator('#order-editors-pharmacy-type').textContent(), '1')
    await scan(page, WESTERN)
    await drugRows(page).first().waitFor()
    assert.equal(await searchBox(page).inputValue(), '')
    await scan(page, WESTERN)
    await page.locator('.el-message--warning', { hasText: '已添加，请勿重复扫码' }).first().waitFor()
    assert.equal(await drugRows(page).count(), 1)

    // Changing the pharmacy is the panel's to clear the grid; here the grid starts again on a new page.
    await openEditors(page, '中药房')
    assert.equal(await page.locator('#order-editors-pharmacy-type').textContent(), '2')
    await scan(page, HERB)
    await drugRows(page).first().waitFor()
    await scan(page, HERB)
    await page.waitForFunction(
      () =>
        document.querySelectorAll('.medicine-editor .el-table__body-wrapper tr.el-table__row').length === 2,
      null,
      { timeout: WAIT_MS },
    )
    assert.equal(await page.locator('.el-message--warning', { hasText: '请勿重复扫码' }).count(), 0)
  })
})

test('a self-supplied drug saves with count 0 and is never checked against stock', async (t) => {
  await withPage(t, async (page) => {
    const asked = []
    page.on('request', (r) => {
      if (/\/checkInventory$/.test(new URL(r.url()).pathname)) asked.push(r.url())
    })
    await openEditors(page, '住院药房')
    await pick(page, '左氧氟沙星')
    const row = drugRows(page).first()
    await row.waitFor()
    await choose(page, '.medicine-editor__entrust-select', '自备药品')
    await row.locator('.medicine-editor__count input').fill('0')
    // Past the stock check's quiet time: a check would have been sent by now.
    await page.waitForTimeout(1500)
    const created = page.waitForRequest((r) =>
      /\/doctorStation\/createOrder$/.test(new URL(r.url()).pathname),
    )
    await page.locator('.medicine-editor__save').click()
    const body = JSON.parse((await created).postData() ?? '[]')
    assert.equal(body.length, 1)
    assert.equal(body[0].entrust, '自备药品')
    assert.equal(body[0].count, 0)
    await page.locator('.el-message--success', { hasText: '保存成功' }).first().waitFor()
    await page.locator('#order-editors-saved', { hasText: '1' }).waitFor()
    assert.deepEqual(asked, [])
  })
})

test('switching a service from 部位 to 穴位 clears its parts and unlocks the count', async (t) => {
  await withPage(t, async (page) => {
    await openEditors(page, '住院药房')
    await choose(page, '.stock-search-bar__type', '服务')
    await pick(page, '肌肉注射')
    const row = page.locator('.service-editor .el-table__body-wrapper tr.el-table__row').first()
    await row.waitFor()
    await row.locator('.service-location__parts input').click()
    await page.locator('.part-modal .tree-picker-chip[data-name="头颅"]').click()
    await page.locator('.part-modal .tree-picker-chip[data-name="鼻窦"]').click()
    await page.locator('.part-modal .pub_dialog-ok').click()
    const parts = row.locator('.service-location__parts input')
    await page.waitForFunction(
      () => document.querySelector('.service-location__parts input')?.value === '头颅，鼻窦',
      null,
      { timeout: WAIT_MS },
    )
    assert.equal(await row.locator('.service-editor__count input').inputValue(), '2')
    assert.ok(await row.locator('.service-editor__count input').isDisabled())

    await choose(page, '.service-location__kind', '穴位')
    await row.locator('.service-location__acupoints').waitFor()
    assert.equal(await parts.count(), 0)
    assert.ok(await row.locator('.service-editor__count input').isEnabled())
    // Back on 部位 nothing of the earlier parts is left.
    await choose(page, '.service-location__kind', '部位')
    assert.equal(await row.locator('.service-location__parts input').inputValue(), '')
  })
})
