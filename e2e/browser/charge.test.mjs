// The cashier's charging page against the real business server: a bill of the test's own patient
// charged in cash with a discount and a reduction, its ticket printed and its drugs dispensed; a
// desk sale by scanned trace codes with its quantity rules; a bill charged to account and repaid.
// Every bill and patient here is the test's own: the database is shared by all browser tests.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { login, storeSession, waitForRoute, withPage, PAGE_ORIGIN, shown } from './lib.mjs'
import { api, okAnswer, sleep, sql, THROTTLE_MS } from './login-helpers.mjs'
import { printedFrame, sheetPdfText } from './printed.mjs'

let admin
let work
before(async () => {
  admin = await login('admin')
  work = await mkdtemp(join(tmpdir(), 'torvanel-charge-'))
})
after(async () => {
  if (work) await rm(work, { recursive: true, force: true })
})

// An 18-digit resident ID with its check digit, born on `birthday` ("YYYYMMDD").
function idCard(birthday, serial) {
  const body = `610113${birthday}${String(serial).padStart(3, '0')}`
  const weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
  const sum = [...body].reduce((s, d, i) => s + Number(d) * weights[i], 0)
  return body + '10X98765432'[sum % 11]
}

let serial = 0
// A patient name of its own per run, so the list search finds only this test's bills.
const freshName = () => `收费${'甲乙丙丁戊己庚辛'[serial++ % 8]}${Date.now().toString(36).slice(-4)}`

/** The cashier's 登记 of a new patient: the empty bill it opens and the patient's name. */
async function ownBill() {
  const name = freshName()
  const bill = okAnswer(
    await api(admin, 'POST', '/charge-api/v1/charge/store', {
      patient: {
        name,
        idCard: idCard('19800312', 100 + serial),
        gender: 1,
        birthday: '1980-03-12',
        mobile: '13900001111',
      },
      registration: { type: 2, source: 2, clinicType: '普通门诊', paymentType: '1', doctorId: admin.userId },
    }),
  )
  return { id: bill.id, name }
}

async function openCharge(page) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, admin)
  await page.goto(`${PAGE_ORIGIN}/index.html#/charge-m/charge`)
  await waitForRoute(page, '/charge-m/charge')
  await page.locator('.charge-user-list').waitFor()
}

async function openBill(page, name) {
  await page.locator('.charge-condition input').fill(name)
  await page.locator('.charge-condition input').press('Enter')
  await page.locator('.charge-row', { hasText: name }).click()
  await page.locator('.charge-bill .patient-info-popover__reference', { hasText: name }).waitFor()
}

async function searchMode(page, label) {
  await page.locator('.search-mode .el-select__wrapper').click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: label }).click()
}

/** Searches the desk box for `text` and takes the first row whose text holds `pick`. */
async function addBySearch(page, text, pick) {
  const input = page.locator('.charge-search-bar .drug-search input')
  await input.fill(text)
  await page.locator('.drug-search-panel .el-table__body tr', { hasText: pick }).first().click()
}

async function scan(page, code) {
  const input = page.locator('.charge-search-bar .drug-search input')
  await input.fill(code)
  await input.press('Enter')
}

/** Waits until the input shows `value` (Vue sets the property, not the attribute). */
const shows = (input, value) =>
  input.evaluate(
    (el, v) =>
      new Promise((res) => {
        const check = () => (el.value === v ? res(true) : setTimeout(check, 50))
        check()
      }),
    value,
  )

const lineRow = (page, name) => page.locator('.charge-line-row', { hasText: name }).first()
const billOf = async (id) => okAnswer(await api(admin, 'GET', `/charge-api/v1/charge/info?id=${id}`))

test('a cash payment with 折扣 8.5 and 优惠 5 on 100 asks 80.00, prints its ticket and dispenses', async (t) => {
  const { id, name } = await ownBill()
  await withPage(t, async (page, problems) => {
    await openCharge(page)
    await openBill(page, name)
    // 60 (an X-ray) + 28 + 12 (two drugs) = 100.00.
    await searchMode(page, '医疗服务')
    await addBySearch(page, '胸部X线', '胸部X线摄影')
    await searchMode(page, '药品耗材')
    await addBySearch(page, 'YP1009', '苯磺酸氨氯地平片')
    await addBySearch(page, 'YP1021', '复方丹参片')
    await page.locator('.amount-total', { hasText: '¥100.00' }).waitFor()

    await page.locator('.amount-discount input').fill('8.5')
    await page.locator('.amount-discount input').blur()
    await page.locator('.amount-reduction input').fill('5')
    await page.locator('.amount-reduction input').blur()
    await page.locator('.amount-payable', { hasText: '80.00' }).waitFor()

    // 优惠 is weighed against the discounted total: 85.01 at 8.5 is refused and emptied.
    await page.locator('.amount-reduction input').fill('85.01')
    await page.locator('.amount-reduction input').blur()
    await shown(page, '优惠金额须大于等于0且小于合计金额')
    assert.equal(await page.locator('.amount-reduction input').inputValue(), '')
    await page.locator('.amount-reduction input').fill('5')
    await page.locator('.amount-reduction input').blur()
    await page.locator('.amount-payable', { hasText: '80.00' }).waitFor()

    await page.locator('.checkout-dispense').click()
    await page.locator('.pay-1').click()
    const paid = page.locator('.charge-paid')
    await paid.getByText('该处方已支付完成，是否打印小票？').waitFor()

    const bill = await billOf(id)
    assert.equal(Number(bill.status), 3)
    assert.equal(bill.paymentPrice, '80.00')

    // Checked before printing: the print directive writes the sheet's styles into its frame as an
    // inline style element, which the page's policy reports (a matter of the directive, not the page).
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
    const html = await printedFrame(page, () => paid.locator('.charge-paid__print').click())
    assert.match(html, /id="ticket"/)
    const text = await sheetPdfText(page, html, join(work, 'ticket.pdf'))
    for (const want of [
      '结算清单',
      `结算序号：${bill.code}`,
      `姓名：${name}`,
      '胸部X线摄影',
      '苯磺酸氨氯地平片',
      '支付金额：80.00',
    ])
      assert.ok(text.includes(want), `${want} in ${text}`)

    // The drugs became the bill's dispense record.
    assert.equal(sql(`SELECT count(*) FROM dispense_records WHERE charge_id = ${Number(id)}`), '1')
  })
})

test('a desk sale keeps one line per drug, its codes and quantity, and resets an over-stock quantity', async (t) => {
  await withPage(t, async (page) => {
    await openCharge(page)
    // 板蓝根颗粒 (13.50 a box), batch B2512044, holds these two codes.
    await scan(page, '81022000000000000007')
    const line = lineRow(page, '板蓝根颗粒')
    await line.waitFor()
    await scan(page, '81022000000000000008')
    await shows(line.locator('.line-quantity input'), '2')
    assert.equal(await page.locator('.charge-line-row').count(), 1)
    await line.locator('.line-amount', { hasText: '27.00' }).waitFor()

    await scan(page, '81022000000000000007')
    await shown(page, '该追溯码已存在')
    assert.equal(await line.locator('.line-quantity input').inputValue(), '2')

    // More boxes than the batch holds: the quantity typed goes back to 1, and the amount with it.
    await line.locator('.line-quantity input').fill('999')
    await line.locator('.line-quantity input').blur()
    await shown(page, '板蓝根颗粒 库存剩余：')
    assert.equal(await line.locator('.line-quantity input').inputValue(), '1')
    await line.locator('.line-amount', { hasText: '13.50' }).waitFor()
    await line.locator('.line-quantity input').fill('3')
    await line.locator('.line-quantity input').blur()
    await line.locator('.line-amount', { hasText: '40.50' }).waitFor()
    await page.locator('.amount-total', { hasText: '¥40.50' }).waitFor()

    // Paid without a visit, the sale becomes a bill of its own holding the line and both codes.
    await page.locator('.pay-1').click()
    await page.locator('.charge-paid').getByText('该处方已支付完成，是否打印小票？').waitFor()
    await page.locator('.charge-paid__cancel').click()
    await page.locator('.amount-paid', { hasText: '40.50' }).waitFor()
    const id = sql(
      "SELECT charge_id FROM charge_lines WHERE project_name = '板蓝根颗粒' ORDER BY id DESC LIMIT 1",
    )
    const sold = (await billOf(id)).chargeGroups.flatMap((g) => g.projectList)
    assert.equal(sold.length, 1)
    assert.equal(Number(sold[0].num), 3)
    assert.deepEqual(sold[0].traceCodeList.map((c) => c.traceCode).sort(), [
      '81022000000000000007',
      '81022000000000000008',
    ])
  })
})

test('a bill charged to account (记账) is repaid to 已还', async (t) => {
  const { id, name } = await ownBill()
  await withPage(t, async (page) => {
    await openCharge(page)
    await openBill(page, name)
    await searchMode(page, '医疗服务')
    await addBySearch(page, '拔罐', '拔罐')
    await page.locator('.amount-total', { hasText: '¥15.00' }).waitFor()
    await sleep(THROTTLE_MS)
    await page.locator('.pay-2').click()
    await page.locator('.charge-paid').getByText('该处方已支付完成，是否打印小票？').waitFor()
    await page.locator('.charge-paid__cancel').click()
    assert.equal(Number((await billOf(id)).status), 6)

    await page.locator('.repay-due', { hasText: '15.00' }).waitFor()
    await page.locator('.repay-amount input').fill('20')
    await sleep(THROTTLE_MS)
    await page.locator('.repay-button').click()
    await shown(page, '还款金额不能大于待还金额')
    await page.locator('.repay-amount input').fill('15')
    await sleep(THROTTLE_MS)
    await page.locator('.repay-button').click()
    await shown(page, '还款成功')
    assert.equal(Number((await billOf(id)).status), 7)
    await page.locator('.charge-type .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '记账' }).click()
    await page
      .locator('.charge-row', { hasText: name })
      .locator('.charge-state', { hasText: '已还' })
      .waitFor()
  })
})

test('the settlement result, sheet, certificate query and disease picker', async (t) => {
  await withPage(t, async (page) => {
    const widget = async (query, shop = {}) => {
      await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
      await storeSession(page, admin)
      await page.evaluate((s) => {
        const current = JSON.parse(sessionStorage.getItem('MERCHANT_SHOPS') ?? '{}')
        sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ ...current, ...s }))
      }, shop)
      await page.goto(`${PAGE_ORIGIN}/harness/index.html?${query}`)
    }

    // Without fund rows the table has no row-number column; 报销金额 is 86.50 − 6.50.
    await widget('widget=cw-result&details=0')
    const result = page.locator('.chs-settle-result')
    await result.getByText('陕西省医保结算结果').waitFor()
    await result.locator('.result-reimbursed', { hasText: '80.00' }).waitFor()
    assert.equal(await result.locator('.result-hosp_part_amt').innerText(), '0')
    assert.equal(await result.locator('.result-funds th', { hasText: '#' }).count(), 0)
    await result.locator('.pub_dialog-ok').click()
    await page.locator('#result-closed', { hasText: '1' }).waitFor()

    // A drugstore's sheet: its title, its own settlement and the balance before it (120.40 + 30.00).
    await widget('widget=cw-print', {
      medicalType: 2,
      mechanismNumber: 'P61010000001',
      mechanismName: '康宁大药房',
    })
    const sheet = page.locator('#settlement-sheet')
    await sheet.getByText('药店购药结算').waitFor()
    for (const want of [
      '定点编号：P61010000001',
      '结算ID：S202612160001',
      '结算前账户余额：150.40',
      '结算后账户余额：120.40',
      '名称：阿莫西林胶囊 (0.25g*24粒)',
      '数量：2盒',
      '操作人：张收费',
    ])
      await sheet.getByText(want).waitFor()

    await widget('widget=cw-cert')
    const cert = page.locator('.psn-cert-query')
    await cert.locator('.pub_dialog-ok', { hasText: '身份证查询' }).click()
    await shown(page, '请输入证件号')
    await cert.locator('.cert-no input').fill('610113195902281219')
    await cert.locator('.cert-name input').fill('赵卫东')
    await cert.locator('.pub_dialog-ok').click()
    const query = JSON.parse(await page.locator('#cert-query').innerText())
    assert.deepEqual(query, {
      mdtrt_cert_type: '02',
      mdtrt_cert_no: '610113195902281219',
      card_sn: '',
      psn_cert_type: '01',
      certno: '610113195902281219',
      psn_name: '赵卫东',
    })

    // Confirming without a row warns and stays open; a double click confirms and closes.
    await widget('widget=cw-disease&type=1')
    const picker = page.locator('.disease-picker')
    await picker.getByText('请选择【门诊慢特病种】').waitFor()
    await picker.locator('.pub_dialog-ok').click()
    await shown(page, '请选择病种')
    assert.equal(await page.locator('#disease-open').innerText(), 'true')
    await picker.locator('.disease-condition input').fill('糖尿病')
    await picker.locator('.disease-condition input').press('Enter')
    await picker.locator('.disease-table .el-table__body tr', { hasText: '糖尿病' }).dblclick()
    await page.locator('#disease-open', { hasText: 'false' }).waitFor()
    const picked = JSON.parse(await page.locator('#disease-picked').innerText())
    assert.equal(picked.diseaseName, '糖尿病')
  })
})
