// Opening stock against the real business server, on a drug record this file creates (10 片 a 盒,
// the approval number the platform stand-in's bill SO889107 ships): three package codes scanned
// (3 盒 0 片), one package set to 4 (2 盒 4 片), submitted, approved into stock (the current stock shows
// the batch) and read back in its detail; a rejected sheet is changed and saved again.
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { login, withPage, shown } from './lib.mjs'
import { adminPage, api, okAnswer } from './login-helpers.mjs'

const SHEETS = '/goods-api/v1/stock/initial'
const PAGE = '/pharmacy-m/warehousing/opening'
const APPROVAL = '国药准字H99990107'
const code = (n) => `83609107000001${String(n).padStart(6, '0')}`
const stamp = String(Date.now())

let admin
let drug
let pharmacy
let supplier

const call = async (method, path, body) => okAnswer(await api(admin, method, path, body))

before(async () => {
  admin = await login('admin')
  // A seeded western record of the institution copied under a name of this run and the approval
  // number the platform knows, so the scanned codes resolve to it.
  const page = await call('GET', '/goods-api/v1/goods/page?pageNum=1&pageSize=100')
  const seed = page.list.find(
    (g) => g.unit === '盒' && g.minUnit === '片' && g.projectType === 'WESTERN_MEDICINE' && g.status !== 0,
  )
  assert.ok(seed, 'a western drug sold by the 盒 of 片')
  const record = await call('GET', `/goods-api/v1/goods/detail?id=${seed.id}`)
  const name = `期初验证片${stamp}`
  const copy = {
    ...record,
    projectName: name,
    productName: name,
    approval: APPROVAL,
    minConversion: 10,
    split: 1,
  }
  for (const field of ['id', 'projectCode', 'barcode', 'chsCode', 'chsName', 'codeTrustCode'])
    delete copy[field]
  await call('POST', '/goods-api/v1/goods/save', copy)
  const found = await call(
    'GET',
    `/goods-api/v1/goods/page?condition=${encodeURIComponent(name)}&pageNum=1&pageSize=5`,
  )
  assert.equal(found.list.length, 1)
  drug = found.list[0]
  const pharmacies = await call('GET', '/goods-api/v1/pharmacy/page?pageNum=1&pageSize=100')
  pharmacy = pharmacies.list.find((p) => String(p.category) === '1')
  const suppliers = await call('GET', '/merchant-api/v1/provider/page?pageNum=1&pageSize=100')
  supplier = suppliers.list[0]
})

const titled = (page, title) =>
  page
    .locator('.el-dialog')
    .filter({ has: page.locator('.pub_dialog-title', { hasText: new RegExp(`^${title}$`) }) })
const toast = (page, text) => shown(page, text)
const rowOf = (page, number) =>
  page.locator('.opening-page__table .el-table__body tr', { hasText: number }).first()

async function pick(page, dialog, css, text) {
  await dialog.locator(css).click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: text }).first().click()
}

async function scan(page, dialog, text) {
  const box = dialog.locator('.drug-search input')
  await box.fill(text)
  await box.press('Enter')
}

test('three scanned codes, one package down to 4, approved into stock', async (t) => {
  await withPage(t, async (page) => {
    await adminPage(page, PAGE)
    await page.locator('.opening-page__add').click()
    const editor = titled(page, '期初入库')
    await editor.locator('.opening-editor__code', { hasText: /^QC/ }).waitFor()
    const number = (await editor.locator('.opening-editor__code').innerText()).trim()
    await pick(page, editor, '.opening-editor__store', pharmacy.pharmacyName)
    await pick(page, editor, '.opening-editor__supplier', supplier.providerName)

    for (const n of [1, 2, 3]) {
      await scan(page, editor, code(n))
      await toast(page, `${drug.projectName} 已添加，追溯码已录入`)
    }
    await scan(page, editor, code(2))
    await toast(page, '该追溯码已录入，请勿重复扫码')
    const line = editor.locator('.opening-editor__lines .el-table__body-wrapper .el-table__row').first()
    assert.equal(await line.locator('.count-num input').inputValue(), '3')
    assert.equal(await line.locator('.count-min input').inputValue(), '0')
    await line.getByText('已录入 3 条').waitFor()
    // The platform's batch and dates came with the first code.
    assert.equal(await line.locator('.batch-no input').inputValue(), 'QY2601')
    assert.equal(await line.locator('.end-time input').inputValue(), '2028-01-04')

    // The package scanned first sits last; set what it still holds to 4.
    await line.locator('.line-trace').click()
    const codes = page.locator('.el-dialog', { has: page.locator('.trace-modal') })
    await codes.locator('.trace-modal__stock input').last().fill('4')
    await codes.locator('.pub_dialog-ok').click()
    await codes.waitFor({ state: 'detached' })
    assert.equal(await line.locator('.count-num input').inputValue(), '2')
    assert.equal(await line.locator('.count-min input').inputValue(), '4')

    await line.locator('.purchase-price input').fill('12.5')
    await line.locator('.retail-price input').fill('18')
    await line.locator('.line-total', { hasText: '30.00' }).waitFor()
    await editor.locator('.opening-total', { hasText: '30.00' }).waitFor()
    await editor.locator('.pub_dialog-bak').click()
    await toast(page, '提交成功')
    await editor.waitFor({ state: 'detached' })

    const row = rowOf(page, number)
    await row.getByText('待审核').waitFor()
    await row.locator('.opening-audit-btn').click()
    const audit = titled(page, '审核')
    await audit.getByText('审核通过').click()
    await audit.locator('.pub_dialog-ok').click()
    await toast(page, '审核成功')
    await row.getByText('审核通过').waitFor()
    await row.getByText(/^RK/).waitFor()
    assert.equal((await row.locator('.opening-amount').innerText()).trim(), '30.00')

    await row.locator('.opening-detail-btn').click()
    const detail = titled(page, '期初入库')
    await detail.locator('.opening-detail__num', { hasText: '2盒4片' }).waitFor()
    assert.equal((await detail.locator('.opening-detail__amount').innerText()).trim(), '30.00')
    assert.equal((await detail.locator('.opening-detail__kinds').innerText()).trim(), '1')
    await detail.locator('.opening-detail__trace').click()
    const readOnly = page.locator('.el-dialog', { has: page.locator('.trace-modal') })
    await readOnly.getByText(code(3)).waitFor()
    await readOnly.getByText('剩余库存合计 24片').waitFor()
  })

  // The current stock holds the approved batch.
  await withPage(t, async (page) => {
    await adminPage(page, '/pharmacy-m/inventory-m/current')
    const box = page.locator('.current-stock__condition input')
    await box.fill(drug.projectCode)
    await box.press('Enter')
    const batch = page.locator('.current-stock__table .el-table__body tr', { hasText: 'QY2601' }).first()
    await batch.getByText('2盒4片').waitFor()
  })
})

test('a rejected sheet is changed and saved again', async (t) => {
  const number = await call('GET', '/goods-api/v1/code/get?type=QC')
  const line = {
    projectId: drug.id,
    unit: drug.unit,
    stockInNum: 2,
    purchasePrice: 5,
    retailPrice: 9,
    batchNo: `RJ${stamp.slice(-6)}`,
    startTime: '2026-01-01',
    endTime: '2028-01-01',
    traceCodeList: [{ traceCode: `88${stamp.padStart(18, '0')}`, num: 10 }],
  }
  const saved = await call('POST', `${SHEETS}/save`, {
    stockInitialCode: number,
    pharmacyWarehouseType: 1,
    pharmacyWarehouseId: pharmacy.id,
    supplierId: supplier.id,
    projectList: [line],
  })
  await call('POST', `${SHEETS}/submit`, { id: saved.id })
  await call('POST', `${SHEETS}/audit`, { id: saved.id, status: 3, auditRemark: '进价有误' })

  await withPage(t, async (page) => {
    await adminPage(page, PAGE)
    const row = rowOf(page, number)
    await row.getByText('驳回').waitFor()
    assert.equal((await row.locator('.opening-amount').innerText()).trim(), '10.00')
    await row.locator('.opening-edit-btn').click()
    const editor = titled(page, '期初入库')
    const first = editor.locator('.opening-editor__lines .el-table__body-wrapper .el-table__row').first()
    await first.locator('.purchase-price input').waitFor()
    assert.equal(await first.locator('.purchase-price input').inputValue(), '5')
    await first.locator('.purchase-price input').fill('6')
    await first.locator('.line-total', { hasText: '12.00' }).waitFor()
    await editor.locator('.pub_dialog-ok').click()
    await toast(page, '保存成功')
    await row.locator('.opening-amount', { hasText: '12.00' }).waitFor()
    await row.getByText('驳回').waitFor()
  })
  const stored = await call('GET', `${SHEETS}/${saved.id}`)
  assert.equal(stored.projectList[0].purchasePrice, 6)
  assert.equal(stored.projectList[0].traceCodeList.length, 1)
})
