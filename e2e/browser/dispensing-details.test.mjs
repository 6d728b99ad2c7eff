// The dispensing details and sales summary against the real business server: a bill of the test's
// own patient, paid and handed out at once, is listed with its line; 获取 pulls 230 retail orders
// from the DRG view service (answered here by the test at the browser) and saves them in three
// batches; 获取 refuses a range of more than five days, stops after a full first page that holds the
// total, and the saved order lists the codes of its text; a summary the server refuses shows the
// server's message over an empty table. The drug given out is returned at the end, so the seeded
// batch holds what it held before.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, login, residentId, withPage, shown, typeRange } from './lib.mjs'
import { adminPage, api, okAnswer, sql } from './login-helpers.mjs'

const DETAILS = '/pharmacy-m/dispensing/details'
const SUMMARY = '/pharmacy-m/dispensing/summary'
const DRUG = { batchNo: 'B2504001', name: '阿莫西林胶囊' }

let admin
let record
const name = `明细${Date.now().toString(36).slice(-5)}`
const call = async (method, path, body) => okAnswer(await api(admin, method, path, body))

before(async () => {
  admin = await login('admin')
  const bill = await call('POST', '/charge-api/v1/charge/store', {
    patient: {
      name,
      gender: 1,
      birthday: '1985-04-02',
      mobile: '13900003333',
      idCard: residentId('19850402'),
    },
    registration: { type: 2, source: 2, clinicType: '普通门诊', paymentType: '1', doctorId: admin.userId },
  })
  const inventoryId = Number(sql(`SELECT id FROM inventory_batch WHERE batch_no = '${DRUG.batchNo}'`))
  const saved = await call('POST', '/charge-api/v1/charge/save', {
    operateFlag: 'submit',
    id: bill.id,
    chargeGroups: [
      { id: '', type: 6, usageInfo: {}, projectList: [{ inventoryId, projectType: 1, num: 1 }] },
    ],
  })
  await call('POST', '/charge-api/v1/charge/payment', {
    chargeId: bill.id,
    paymentType: 1,
    discount: '',
    discountPrice: '',
    paymentPrice: saved.paymentPrice,
    isDispense: true,
  })
  record = Number(sql(`SELECT id FROM dispense_records WHERE charge_id = ${Number(bill.id)}`))
  assert.ok(record > 0, 'the payment files a dispensed record')
})

after(async () => {
  const lines = (await call('GET', `/dispense-api/v1/dispense/${record}`)).dispenseGroupList.flatMap(
    (g) => g.dispenseProjectList,
  )
  const left = lines
    .filter((l) => Number(l.status) === 2)
    .map((l) => ({ id: l.id, returnNum: Number(l.totalNum) - Number(l.returnNum) }))
  if (left.length)
    await call('POST', '/dispense-api/v1/dispense/returnDrug', {
      dispenseId: record,
      dispenseProjectList: left,
    })
})

const json = (body) => ({
  status: 200,
  headers: { 'Access-Control-Allow-Origin': PAGE_ORIGIN, 'Content-Type': 'application/json' },
  body: JSON.stringify(body),
})

test('the details list shows the dispensed line of the bill', async (t) => {
  await withPage(t, async (page) => {
    await adminPage(page, DETAILS)
    const box = page.locator('input[placeholder="姓名/项目名称/单据号/住院号/就诊号/处方号"]')
    await box.fill(name)
    await box.press('Enter')
    const row = page.locator('.dispensing-details__table .el-table__body tr', { hasText: name }).first()
    await row.waitFor()
    const text = await row.innerText()
    for (const part of [DRUG.name, DRUG.batchNo, '已发药', '未上传', '内部', '1盒', '¥12.80'])
      assert.ok(text.includes(part), `${part} in ${text}`)
    assert.equal(await row.locator('.audit-button').count(), 0)
  })
})

test('获取 pulls 230 retail orders and saves them in three batches', async (t) => {
  const today = sql("SELECT date('now', 'localtime')")
  const [y, m, d] = today.split('-').map(Number)
  const prefix = `E2E${Date.now().toString(36)}`
  const orders = Array.from({ length: 230 }, (_, i) => ({
    id: `${prefix}-${i}`,
    userName: `零售${i}`,
    billType: `LS${i}`,
    traceCodes: `8109${String(Date.now()).slice(-8)}${String(i).padStart(8, '0')}*1`,
    source: 'his',
    status: 0,
    billTime: [y, m, d, 10, 0, 0],
  }))
  await withPage(t, async (page) => {
    const asked = []
    await page.route('**/drg/api/retail/page?**', async (route) => {
      const url = new URL(route.request().url())
      asked.push(url.searchParams.get('pageNum'))
      assert.equal(url.searchParams.get('startTime'), `${today} 00:00:00`)
      assert.equal(route.request().headers().authorization, undefined)
      const n = Number(url.searchParams.get('pageNum'))
      await route.fulfill(
        json({ code: 200, result: { list: orders.slice((n - 1) * 100, n * 100), total: 230 } }),
      )
    })
    const saves = []
    page.on('request', (r) => {
      if (r.url().includes('/uploadRetail/saveCodeTrace')) saves.push(JSON.parse(r.postData()).list.length)
    })
    await adminPage(page, DETAILS)
    await page.locator('.dispensing-details__pull').click()
    const box = page.locator('.el-message-box', {
      hasText: '一共从本地助手获取到 230 条数据，确认提交保存到云端？',
    })
    await box.waitFor()
    await box.getByRole('button', { name: '确认提交' }).click()
    await shown(page, '成功导入 230 条数据')
    assert.deepEqual(asked, ['1', '2', '3'])
    assert.deepEqual(saves, [100, 100, 30])
    assert.equal(sql(`SELECT count(*) FROM retail_orders WHERE order_id LIKE '${prefix}-%'`), '230')
    const search = page.locator('input[placeholder="姓名/项目名称/单据号/住院号/就诊号/处方号"]')
    await search.fill('零售229')
    await search.press('Enter')
    await page.locator('.dispensing-details__table .el-table__body tr', { hasText: '零售229' }).waitFor()
  })
})

test('获取 takes at most 5 days, stops after a full first page, and a saved order lists its codes', async (t) => {
  const prefix = `E2F${Date.now().toString(36)}`
  const code = (i) => `8110${String(Date.now()).slice(-8)}${String(i).padStart(8, '0')}`
  // The 1st to the 6th of a past month: five days apart, the longest range taken.
  const orders = Array.from({ length: 100 }, (_, i) => ({
    id: `${prefix}-${i}`,
    userName: `${prefix}客${i}`,
    billType: `LS${i}`,
    traceCodes: i === 0 ? `${code(0)}*1,${code(1)}` : `${code(i + 1)}*1`,
    source: 'his',
    status: 0,
    billTime: [2026, 11, 3, 10, 0, 0],
  }))
  await withPage(t, async (page) => {
    const asked = []
    await page.route('**/drg/api/retail/page?**', async (route) => {
      const n = Number(new URL(route.request().url()).searchParams.get('pageNum'))
      asked.push(n)
      // A service that would go on answering: the total is what ends the pull.
      await route.fulfill(
        json({ code: 200, result: { list: n === 1 ? orders : orders.slice(0, 1), total: 100 } }),
      )
    })
    await adminPage(page, DETAILS)
    const range = (to) =>
      typeRange(page.getByPlaceholder('开始日期'), '2026-11-01', page.getByPlaceholder('结束日期'), to)
    const pull = page.locator('.dispensing-details__pull')

    await range('2026-11-07')
    await pull.click()
    await shown(page, '日期查询范围不能超过5天，请重新选择！')
    assert.deepEqual(asked, [])

    await range('2026-11-06')
    await pull.click()
    const box = page.locator('.el-message-box', { hasText: '一共从本地助手获取到 100 条数据' })
    await box.getByRole('button', { name: '确认提交' }).click()
    await shown(page, '成功导入 100 条数据')
    assert.deepEqual(asked, [1])

    // "code*1,code": the part before the star and the second entry, 2 codes.
    const search = page.locator('input[placeholder="姓名/项目名称/单据号/住院号/就诊号/处方号"]')
    await search.fill(`${prefix}客0`)
    await search.press('Enter')
    const row = page.locator('.dispensing-details__table .el-table__body tr', { hasText: `${prefix}客0` })
    assert.equal((await row.first().locator('.trace-count').innerText()).trim(), '2')
    assert.equal(await row.count(), 1)
  })
})

test('a summary the server refuses shows its message and no rows', async (t) => {
  await withPage(t, async (page) => {
    await page.route('**/dispense-api/v1/dispense/summary/page?**', (route) =>
      route.fulfill(json({ code: 500, message: '汇总服务暂不可用', result: null })),
    )
    await adminPage(page, SUMMARY)
    await shown(page, '汇总服务暂不可用')
    await page.locator('.dispensing-summary__bar', { hasText: '共 0 项' }).waitFor()
    assert.equal(await page.locator('.dispensing-summary__table .el-table__body tr').count(), 0)
  })
})
