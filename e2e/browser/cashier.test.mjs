// The cashier's takings pages against the real business server: payments and a refund booked by
// the cashier show under 未结算汇总查询 with their amounts, 开始结算 closes them, and the settled tab
// lists them from page 1 with each page's own type field and settlement time. The takings belong
// to the seeded cashier 刘欣然 (liuxr) in 安康仁心诊所, whom no other browser test books with.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, withPage, shown } from './lib.mjs'
import { api, okAnswer, openInStore, sql } from './login-helpers.mjs'

const CLINIC = '安康仁心诊所'
const SETTLED_PAGE = '/charge-api/v1/charge/settled/group/page'
let cashier
let store
let serviceId

before(async () => {
  cashier = await login('liuxr')
  store = cashier.storeList.find((s) => s.organizationName === CLINIC)
  serviceId = Number(
    sql(
      `SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = ${Number(store.id)} ` +
        `AND json_extract(body, '$.projectName') = '常规心电图检查'`,
    ),
  )
})

/** One call as the cashier, working in the clinic. */
const call = (method, path, body) => api(cashier, method, path, body, store)

const charge = '/charge-api/v1/charge'
const ecg = (num) => ({ id: '', type: 7, projectList: [{ serviceId, projectType: 2, num }] })
const pay = (chargeId, paymentType, paymentPrice) =>
  call('POST', `${charge}/payment`, { chargeId, paymentType, paymentPrice, isDispense: false })

/** Settles whatever the cashier has open, so a test starts from no open takings. */
async function closeOpenTakings() {
  const open = okAnswer(await call('GET', `${charge}/chs/unsettled/group`))
  if (open.accountUuId) okAnswer(await call('GET', `${charge}/chs/page?accountUuid=${open.accountUuId}`))
}

/**
 * The takings of one shift: a desk sale (药品零售) of three 常规心电图检查 at 25.00 paid 75.00 in
 * cash with one of them refunded, and a registered patient's bill (划价收费) of one paid 25.00 by
 * WeChat.
 */
async function bookShift(patientName) {
  const sale = okAnswer(
    await call('POST', `${charge}/save`, {
      operateFlag: 'submit',
      id: '',
      paymentType: 1,
      chargeGroups: [ecg(3)],
    }),
  )
  okAnswer(await pay(sale.id, 1, '75.00'))
  const line = sql(`SELECT id FROM charge_lines WHERE charge_id = ${Number(sale.id)}`)
  okAnswer(
    await call('POST', `${charge}/refund`, {
      chargeId: sale.id,
      refundList: [{ id: Number(line), refundNum: 1 }],
    }),
  )
  const visit = okAnswer(
    await call('POST', `${charge}/store`, {
      patient: {
        name: patientName,
        gender: 1,
        birthday: '1980-03-12',
        mobile: '13900002222',
        idCard: residentId('19800312'),
      },
      registration: {
        type: 2,
        source: 2,
        clinicType: '普通门诊',
        paymentType: '1',
        doctorId: cashier.userId,
      },
    }),
  )
  okAnswer(
    await call('POST', `${charge}/save`, { operateFlag: 'submit', id: visit.id, chargeGroups: [ecg(1)] }),
  )
  okAnswer(await pay(visit.id, 4, '25.00'))
}

// 收费员, 结算类型, then 结算金额, 结算单数, 现金, 会员, 银联, 微信, 支付宝, 医保②, 记账③, 退费, 优惠.
const RETAIL = [
  '药品零售',
  '50.00',
  '1',
  '75.00',
  '0.00',
  '0.00',
  '0.00',
  '0.00',
  '0.00',
  '0.00',
  '25.00',
  '0.00',
]
const PRICED = [
  '划价收费',
  '25.00',
  '1',
  '0.00',
  '0.00',
  '0.00',
  '25.00',
  '0.00',
  '0.00',
  '0.00',
  '0.00',
  '0.00',
]

const rowsOf = (page, box) => page.locator(`${box} .el-table__body-wrapper tr.el-table__row`)
const cells = async (row) => (await row.locator('td').allInnerTexts()).map((t) => t.trim())
const startButton = (page) => page.locator('.cashier-settle__start')

const PAGES = [
  {
    path: '/charge-m/charge-query',
    patient: '结算查甲',
    priced: ['accountType', '2'],
    time: /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/,
  },
  {
    path: '/charge-m/charge-settle',
    patient: '结算员乙',
    priced: ['source', '0'],
    time: /^\d{4}-\d{2}-\d{2}$/,
  },
]

/** Opens a takings page; answers the URL of its first settled-list request. */
async function openTakings(page, path) {
  const first = page.waitForRequest((r) => r.url().includes(SETTLED_PAGE))
  await openInStore(page, cashier, store, path)
  return new URL((await first).url())
}

test('with no open takings 开始结算 cannot be pressed on either page', async (t) => {
  await closeOpenTakings()
  await withPage(t, async (page) => {
    for (const { path } of PAGES) {
      const query = await openTakings(page, path)
      assert.equal(query.searchParams.get('pageNum'), '1', path)
      await page.locator('.cashier-settle__unsettled .el-table__empty-text').waitFor()
      assert.equal(await startButton(page).isDisabled(), true, path)
    }
  })
})

for (const { path, patient, priced, time } of PAGES) {
  test(`${path}: the shift's takings show with their amounts, settle, and list from page 1`, async (t) => {
    await closeOpenTakings()
    await bookShift(patient)
    await withPage(t, async (page, problems) => {
      await openTakings(page, path)
      const open = rowsOf(page, '.cashier-settle__unsettled')
      await open.nth(1).waitFor()
      assert.equal(await open.count(), 2)
      assert.deepEqual(await cells(open.nth(0)), ['1', '刘欣然', ...RETAIL])
      assert.deepEqual(await cells(open.nth(1)), ['2', '刘欣然', ...PRICED])

      await startButton(page).click()
      const box = page.locator('.el-message-box', { hasText: '确认开始结算吗?' })
      await box.locator('.el-message-box__title', { hasText: '温馨提示' }).waitFor()
      const reload = page.waitForRequest((r) => r.url().includes(SETTLED_PAGE))
      await box.getByRole('button', { name: '确定' }).click()
      await shown(page, '结算成功，请切换到[已结算汇总查询]查看')
      assert.equal(new URL((await reload).url()).searchParams.get('pageNum'), '1')
      await page.locator('.cashier-settle__unsettled .el-table__empty-text').waitFor()
      assert.equal(await startButton(page).isDisabled(), true)
      assert.equal(okAnswer(await call('GET', `${charge}/chs/unsettled/group`)).accountUuId, null)

      // The settled tab: this cashier's newest settlement comes first, one row per type, its time
      // read the page's way; the type filter goes out under the page's own field.
      await page.locator('.el-tabs__item', { hasText: '已结算汇总查询' }).click()
      await page.locator('.cashier-settle__user input').fill('刘欣然')
      const searched = page.waitForRequest((r) => r.url().includes(SETTLED_PAGE))
      await page.locator('.cashier-settle__search').click()
      assert.equal(new URL((await searched).url()).searchParams.get('pageNum'), '1')
      const settled = rowsOf(page, '.cashier-settle__settled')
      await settled.nth(1).waitFor()
      const [retail, pricedRow] = [await cells(settled.nth(0)), await cells(settled.nth(1))]
      assert.deepEqual([retail[2], ...retail.slice(4)], RETAIL)
      assert.deepEqual([pricedRow[2], ...pricedRow.slice(4)], PRICED)
      assert.match(retail[3], time)

      await page.locator('.cashier-settle__type .el-select__wrapper').click()
      await page.locator('.el-select-dropdown__item:visible', { hasText: '划价收费' }).click()
      const typed = page.waitForRequest((r) => r.url().includes(SETTLED_PAGE))
      await page.locator('.cashier-settle__search').click()
      const params = new URL((await typed).url()).searchParams
      assert.equal(params.get(priced[0]), priced[1])
      assert.equal(params.get('startTime'), null)
      await page
        .locator('.cashier-settle__settled .cashier-settle-table__type', { hasText: '药品零售' })
        .first()
        .waitFor({
          state: 'detached',
        })
      const kinds = await page.locator('.cashier-settle__settled .cashier-settle-table__type').allInnerTexts()
      assert.ok(kinds.length > 0 && kinds.every((k) => k === '划价收费'), kinds.join())
      // The settlement assistant is not running here: its connection errors are not this page's.
      assert.deepEqual(
        problems.filter((p) => /Content Security Policy|TypeError|ReferenceError/.test(p)),
        [],
      )
    })
  })
}
