// The ward page against the real business server: wards whose department ids arrive as JSON text,
// the floors a room can lie on, a room refused without beds, a taken bed that cannot be removed,
// and a refused ward save that keeps what was typed. Each test makes its own ward.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { BUSINESS, login, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'
import { choose } from './settlement-helpers.mjs'

const PATH = '/inpatient-m/ward-beds'
const API = '/inpatient-api/v1/inpatient'
let admin
let hospital
let depts
before(async () => {
  admin = await login('admin')
  hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the demo merchant has a hospital')
  depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  assert.ok(depts.length >= 2, 'the hospital has two departments')
})

let serial = 0
const fresh = (prefix) => `${prefix}${Date.now().toString(36).slice(-5)}${serial++}`

/** A ward of the hospital made through the API; answers it as the ward list shows it. */
async function ownWard(fields = {}) {
  const name = fresh('病区')
  await storeCall(admin, hospital, 'POST', `${API}/ward/save`, {
    name,
    status: '1',
    building: '住院楼',
    floors: '["1"]',
    relatedDeptIds: [String(depts[0].id)],
    remark: '',
    ...fields,
  })
  const wards = await storeCall(admin, hospital, 'GET', `${API}/ward/list`)
  const ward = wards.find((w) => w.name === name)
  assert.ok(ward, `${name} is listed`)
  return ward
}

/** The ward's line in the ward card, paging on until it shows. */
async function wardLine(page, name) {
  const line = page.locator('.ward-line', { hasText: name })
  const card = page.locator('.ward-card')
  await card.locator('.ward-line').first().waitFor()
  for (let turn = 0; turn < 50; turn++) {
    if (await line.count()) return line
    const next = card.locator('.btn-next')
    assert.equal(await next.isDisabled(), false, `${name} is on no page`)
    const before = await card.locator('.ward-line').first().innerText()
    await next.click()
    await page.waitForFunction(
      (text) => document.querySelector('.ward-card .ward-line')?.innerText !== text,
      before,
    )
  }
  throw new Error(`${name} not found`)
}

async function chooseWard(page, name) {
  const line = await wardLine(page, name)
  await line.locator('.ward-line-name').click()
  await page.locator('.room-card .card-header', { hasText: `房间列表（${name}）` }).waitFor()
  return line
}

const editor = (page, title) =>
  page.locator('.pub_dialog', { has: page.locator('.pub_dialog-title', { hasText: title }) })

test('a ward whose department ids arrive as JSON text opens with both departments chosen', async (t) => {
  const [a, b] = depts
  const ward = await ownWard({ relatedDeptIds: [String(a.id), String(b.id)] })
  await withPage(t, async (page) => {
    // The list answers the ids as JSON text of numbers, as some servers store them.
    await page.route(
      (url) => url.pathname.endsWith('/inpatient/ward/page'),
      async (route) => {
        // The page asks the built-in address; this test's server listens elsewhere.
        const asked = new URL(route.request().url())
        const response = await route.fetch({ url: new URL(asked.pathname + asked.search, BUSINESS).href })
        const body = await response.json()
        for (const w of body.result?.list ?? []) {
          w.relatedDeptIds = JSON.stringify((w.relatedDeptIds ?? []).map(Number))
          delete w.relatedDepts
        }
        await route.fulfill({ response, json: body })
      },
    )
    await openInStore(page, admin, hospital, PATH)
    const line = await wardLine(page, ward.name)
    await line.locator('.ward-edit').click()
    const dialog = editor(page, '修改病区')
    await dialog.waitFor()
    assert.equal(await dialog.locator('.ward-name input').inputValue(), ward.name)
    await dialog.locator('.ward-depts .el-tag', { hasText: a.departmentName }).waitFor()
    await dialog.locator('.ward-depts .el-tag', { hasText: b.departmentName }).waitFor()
    assert.equal(await dialog.locator('.ward-depts .el-select__selected-item .el-tag').count(), 2)
  })
})

test('floors 2 and 3 offer 2 first; a room saved on 3 is stored on 3; none is saved without beds', async (t) => {
  const ward = await ownWard({ floors: '["2","3"]' })
  await withPage(t, async (page) => {
    const saves = []
    page.on('request', (r) => {
      if (r.url().includes('/wardRoom/save')) saves.push(r.postDataJSON())
    })
    await openInStore(page, admin, hospital, PATH)
    await chooseWard(page, ward.name)

    await page.locator('.room-add').click()
    const dialog = editor(page, '新增床位')
    await dialog.waitFor()
    await dialog.locator('.room-floor .el-select__selected-item', { hasText: '2' }).waitFor()
    await dialog.locator('.room-no input').fill('A301')
    const [roomType] = await storeCall(admin, hospital, 'GET', '/dict-api/v1/dict/items/BQFJLX')
    await choose(page, '.room-type', roomType.text)
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '请先生成床位')
    assert.equal(saves.length, 0)

    await page.locator('.room-floor .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: /^3$/ }).click()
    await dialog.locator('.room-add-bed').click()
    await dialog.locator('.room-bed-no input').fill('12')
    await dialog
      .locator('.room-beds .el-table__body tr', { hasText: `${ward.name} - A301 - 12 床` })
      .waitFor()
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '新增成功')
    assert.equal(saves.length, 1)
    assert.equal(saves[0].floor, '3')
    await dialog.waitFor({ state: 'hidden' })

    const rooms = await storeCall(
      admin,
      hospital,
      'GET',
      `${API}/wardRoom/page?wardId=${ward.id}&pageNum=1&pageSize=10`,
    )
    const room = rooms.list.find((r) => r.roomNo === 'A301')
    assert.equal(room?.floor, '3')
    assert.equal(room?.bedNum, 1)
  })
})

test('a taken bed offers no "移除"; a free one does', async (t) => {
  const ward = await ownWard()
  await storeCall(admin, hospital, 'POST', `${API}/wardRoom/save`, {
    wardId: String(ward.id),
    wardName: ward.name,
    building: ward.building,
    floor: '1',
    roomNo: 'B101',
    roomType: '1',
    remark: '',
    inpatientWardBedModelList: [
      { index: 1, tempId: '1', wardId: String(ward.id), bedNo: '1', status: 0, remark: '' },
      { index: 2, tempId: '2', wardId: String(ward.id), bedNo: '2', status: 0, remark: '' },
    ],
  })
  const rooms = await storeCall(
    admin,
    hospital,
    'GET',
    `${API}/wardRoom/page?wardId=${ward.id}&pageNum=1&pageSize=10`,
  )
  const room = rooms.list.find((r) => r.roomNo === 'B101')
  // A stay lying in bed 2 is what takes it; here the bed is marked taken directly.
  sql(`UPDATE ward_beds SET status = 1 WHERE room_id = ${Number(room.id)} AND bed_no = '2'`)
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, PATH)
    await chooseWard(page, ward.name)
    await page.locator('.bed-table .el-table__body tr', { hasText: '占用' }).waitFor()
    await page.locator('.room-table .el-table__body tr', { hasText: 'B101' }).locator('.room-edit').click()
    const dialog = editor(page, '修改床位')
    await dialog.waitFor()
    const taken = dialog.locator('.room-beds .el-table__body tr', { hasText: '占用' })
    const free = dialog.locator('.room-beds .el-table__body tr', { hasText: '空闲' })
    await taken.waitFor()
    await free.waitFor()
    assert.equal(await taken.locator('.room-bed-remove').count(), 0)
    assert.equal(await free.locator('.room-bed-remove').count(), 1)
  })
})

test('a refused ward save keeps the editor open with what was typed', async (t) => {
  // The pharmacist's role holds no inpatient pages.
  const pharmacist = await login('zhanghaifeng')
  const store = pharmacist.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(store)
  await withPage(t, async (page) => {
    await openInStore(page, pharmacist, store, PATH)
    await page.locator('.ward-add').click()
    const dialog = editor(page, '新增病区')
    await dialog.waitFor()
    const name = fresh('收费病区')
    await dialog.locator('.ward-name input').fill(name)
    await dialog.locator('.ward-building input').fill('门诊楼')
    await dialog.locator('.ward-floors input').fill('4')
    await dialog.locator('.ward-floors input').press('Enter')
    await choose(page, '.ward-depts', depts[0].departmentName)
    await dialog.locator('.pub_dialog-title').click()
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '无权操作')
    assert.ok(await dialog.isVisible())
    assert.equal(await dialog.locator('.ward-name input').inputValue(), name)
    assert.equal(await dialog.locator('.ward-building input').inputValue(), '门诊楼')
    await dialog.locator('.ward-floors .el-tag', { hasText: '4' }).waitFor()
  })
})
