// Stock-in acceptance of pharmacy purchase orders against the real business server: the codes of the
// upstream bill are pulled, every package is scanned, the codes are reported and the order is booked;
// a report that fails never stops the booking.
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { BUSINESS, PAGE_ORIGIN, login, storeSession, typeDate, withPage, shown } from './lib.mjs'
import { server } from './login-helpers.mjs'

const TRACE = '/goods-api/v1/codeTrust/purchase/trace'

/** A call as `user` in its chosen (else first) institution, answering the envelope's result (code 200 asserted). */
async function call(user, method, path, body) {
  const res = await fetch(`${BUSINESS}${path}`, {
    method,
    headers: {
      [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
      'Client-Id': 'merchant',
      Platform: 'WEB',
      'Store-Id': String((user.store ?? user.storeList[0]).id),
      'Content-Type': 'application/json',
    },
    body: body && JSON.stringify(body),
  })
  const answer = await res.json()
  assert.equal(answer.code, 200, `${path}: ${answer.message}`)
  return answer.result
}

/** The order of the bill awaiting stock-in, searched in each of the user's institutions. */
async function orderByBill(user, billCode) {
  for (const store of user.storeList) {
    user.store = store
    const page = await call(
      user,
      'GET',
      '/goods-api/v1/purchase/order/page?pharmacyWarehouseType=1&pageNum=1&pageSize=100',
    )
    const order = page.list.find((o) => o.billCode === billCode && Number(o.warehousingStatus) !== 2)
    if (order) return call(user, 'GET', `/goods-api/v1/purchase/order/${order.id}`)
  }
  assert.fail(`an approved order of bill ${billCode} awaits stock-in`)
}

// The drugstore's link to the traceability platform, submitted and approved as the platform's operator
// does beside the server: only a linked institution's orders pull the codes of their upstream bill.
before(async () => {
  const admin = await login('admin')
  admin.store = admin.storeList.find((s) => s.organizationName === '安康大药房（文一店）')
  await call(admin, 'POST', '/dict-api/v1/codeTrustConfig/submitAudit', {
    merchantStoreId: admin.store.id,
    deployType: 2,
    refEntId: 'ENT330106000000202',
  })
  execFileSync(server.binary, [
    '--data',
    server.data,
    '--review',
    'codetrust',
    String(admin.store.id),
    'approve',
  ])
})

const lineCodes = async (user, lineId) =>
  (await call(user, 'GET', `${TRACE}/list?purchaseOrderDetailsId=${lineId}`)).traceCodeList ?? []

const titled = (page, title) =>
  page
    .locator('.el-dialog')
    .filter({ has: page.locator('.pub_dialog-title', { hasText: new RegExp(`^${title}$`) }) })

async function openAcceptance(page, user, orderId) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.evaluate((store) => sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(store)), user.store)
  await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=lw1-acceptance&order=${orderId}`)
  const dialog = titled(page, '入库验收')
  await dialog.locator('.acceptance-lines .el-table__row').first().waitFor()
  return dialog
}

async function enabled(button) {
  for (let i = 0; i < 50 && (await button.isDisabled()); i++) await new Promise((r) => setTimeout(r, 100))
  assert.equal(await button.isDisabled(), false, 'the button became enabled')
}

async function fillIfEmpty(
  input,
  text,
  type = async () => {
    await input.fill(text)
    await input.press('Enter')
  },
) {
  if ((await input.count()) === 0) return
  if ((await input.inputValue()) !== '') return
  await type()
}

/** Types what the acceptance needs on every line: the count as ordered, prices, batch and dates. */
async function fillLines(dialog, lines) {
  const rows = dialog.locator('.acceptance-lines .el-table__body-wrapper .el-table__row')
  for (const [i, line] of lines.entries()) {
    const row = rows.nth(i)
    await row.locator('.acceptance-lines__stock-in-num input').fill(String(line.num))
    await fillIfEmpty(row.locator('.acceptance-lines__retail-price input'), '30')
    await fillIfEmpty(row.locator('.acceptance-lines__split-price input'), '1.5')
    await fillIfEmpty(row.locator('.acceptance-lines__batch input'), `E2E${i}`)
    const start = row.locator('.acceptance-lines__start input')
    await fillIfEmpty(start, '2025-10-01', () => typeDate(start, '2025-10-01'))
    const end = row.locator('.acceptance-lines__end input')
    await fillIfEmpty(end, '2027-09-30', () => typeDate(end, '2027-09-30'))
  }
  return rows
}

/** Opens the line's scan dialog, scans `codes`, saves and waits for the dialog to go. */
async function scanLine(page, row, codes, { confirm = '扫码已完成，确定保存吗？' } = {}) {
  await row.locator('.acceptance-lines__trace').click()
  const scan = titled(page, '扫追溯码入库')
  await scan.waitFor()
  const box = scan.getByPlaceholder('扫描/输入药品追溯码，回车添加')
  for (const code of codes) {
    await box.fill(code)
    await box.press('Enter')
  }
  await scan.locator('.pub_dialog-ok').click()
  const box2 = page.locator('.el-message-box', { hasText: confirm })
  await box2.getByRole('button', { name: '确定' }).click()
  await scan.waitFor({ state: 'hidden' })
}

test('an order from an upstream bill: codes pulled, scanned, reported and booked', async (t) => {
  const user = await login('zhanghf')
  const order = await orderByBill(user, 'SO880001')
  await withPage(t, async (page, problems) => {
    const dialog = await openAcceptance(page, user, order.id)
    await dialog.getByText('上游单据：SO880001').waitFor()
    const rows = await fillLines(dialog, order.productList)

    // The first 追溯码 pulls the bill's codes, then the scan dialog checks each scan against them.
    await rows.nth(0).locator('.acceptance-lines__trace').click()
    await shown(page, /已拉取 \d+ 个追溯码/)
    const scan = titled(page, '扫追溯码入库')
    await scan.waitFor()
    const first = await lineCodes(user, order.productList[0].id)
    assert.ok(first.length > 0 && first.every((c) => Number(c.status) === 0))
    const box = scan.getByPlaceholder('扫描/输入药品追溯码，回车添加')
    await box.fill(first[0].traceCode)
    await box.press('Enter')
    await box.fill(first[0].traceCode)
    await box.press('Enter')
    await shown(page, '该追溯码已扫码，无需重复录入！')
    await box.fill('99999999999999999999')
    await box.press('Enter')
    await shown(page, '不是本批次追溯码/已保存过，请核对')
    // Saved half done, the order still cannot be accepted.
    await scan.locator('.pub_dialog-ok').click()
    await page
      .locator('.el-message-box', { hasText: '扫码未完成，确定保存吗？' })
      .getByRole('button', { name: '确定' })
      .click()
    await scan.waitFor({ state: 'hidden' })
    assert.equal(await dialog.locator('.pub_dialog-ok').isDisabled(), true)

    for (const [i, line] of order.productList.entries()) {
      const codes = (await lineCodes(user, line.id))
        .filter((c) => Number(c.status) === 0)
        .map((c) => c.traceCode)
      await scanLine(page, rows.nth(i), codes)
    }
    await enabled(dialog.locator('.pub_dialog-ok'))
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '保存成功')
    await page.locator('#stock-in-booked', { hasText: '1' }).waitFor()

    const booked = await call(user, 'GET', `/goods-api/v1/purchase/order/${order.id}`)
    assert.equal(Number(booked.warehousingStatus), 2)
    for (const line of order.productList) {
      const codes = await lineCodes(user, line.id)
      assert.ok(codes.length > 0 && codes.every((c) => Number(c.status) === 2), 'every code reported')
    }
    const stockIns = await call(user, 'GET', '/goods-api/v1/stock/in/page?pageNum=1&pageSize=50')
    assert.ok(stockIns.list.some((d) => d.linkCode === order.purchaseOrderCode))

    // The read-only list of a booked line shows its codes as reported.
    const line = order.productList[0]
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=lw1-trace-detail&line=${line.id}`)
    const detail = titled(page, '追溯码详情')
    await detail.getByText(`共 ${(await lineCodes(user, line.id)).length} 条追溯码`).waitFor()
    assert.ok((await detail.getByText('已上报入库').count()) > 0)
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=lw1-trace-detail&projectId=${line.projectId}`)
    await shown(page, '缺少追溯码查询条件')
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})

test('a report that fails still books the order, with the warning', async (t) => {
  const user = await login('zhanghf')
  const order = await orderByBill(user, 'SO880002')
  await withPage(t, async (page) => {
    // As the purchase list does before it opens the dialog.
    await call(user, 'POST', `${TRACE}/pull`, { purchaseOrderId: order.id })
    await page.route(`**${TRACE}/report`, (route) => route.abort())
    const dialog = await openAcceptance(page, user, order.id)
    assert.equal(await dialog.locator('.pub_dialog-ok').isDisabled(), true)
    const rows = await fillLines(dialog, order.productList)
    await rows.nth(0).locator('.acceptance-lines__remark input').fill('外箱轻微破损')
    await rows.nth(0).locator('.acceptance-lines__check').click()

    // A draft keeps what was typed for this window: closed and reopened, it comes back.
    await dialog.locator('.acceptance__draft').click()
    await shown(page, '已暂存，关闭网页后清除')
    await dialog.waitFor({ state: 'hidden' })
    await page.locator('#stock-in-open').click()
    await dialog.waitFor()
    assert.equal(await rows.nth(0).locator('.acceptance-lines__remark input').inputValue(), '外箱轻微破损')
    assert.equal(await rows.nth(0).locator('.acceptance-lines__batch input').inputValue(), 'E2E0')
    assert.equal(await rows.nth(0).locator('.acceptance-lines__check').innerText(), '不合格')
    await rows.nth(0).locator('.acceptance-lines__check').click()

    for (const [i, line] of order.productList.entries()) {
      const codes = (await lineCodes(user, line.id)).map((c) => c.traceCode)
      await scanLine(page, rows.nth(i), codes)
    }
    await enabled(dialog.locator('.pub_dialog-ok'))
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '追溯码上报失败，不影响入库')
    await shown(page, '保存成功')
    const draft = await page.evaluate((id) => sessionStorage.getItem(`purchaseInboundDraft:${id}`), order.id)
    assert.equal(draft, null, 'the draft is gone once the order is booked')

    const booked = await call(user, 'GET', `/goods-api/v1/purchase/order/${order.id}`)
    assert.equal(Number(booked.warehousingStatus), 2)
    const codes = await lineCodes(user, order.productList[0].id)
    assert.ok(
      codes.every((c) => Number(c.status) !== 2),
      'nothing was reported',
    )
  })
})

test('a warehouse order is booked with the codes typed on its line', async (t) => {
  const user = await login('admin')
  const page1 = await call(
    user,
    'GET',
    '/goods-api/v1/purchase/order/page?pharmacyWarehouseType=2&pageNum=1&pageSize=100',
  )
  const row = page1.list.find((o) => Number(o.status) === 2 && Number(o.warehousingStatus) !== 2)
  assert.ok(row, 'an approved warehouse order awaits stock-in')
  const order = await call(user, 'GET', `/goods-api/v1/purchase/order/${row.id}`)
  const code = `8${String(Date.now()).padStart(19, '0')}`
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=lw1-warehouse&order=${order.id}`)
    const dialog = titled(page, '入库')
    await dialog.getByText(`入库仓库：${order.pharmacyWarehouseName}`).waitFor()
    const rows = dialog.locator('.acceptance-lines .el-table__body-wrapper .el-table__row')
    await rows.first().waitFor()

    // Without a count the line expects no codes.
    await rows.nth(0).locator('.acceptance-lines__trace').click()
    await shown(page, '请输入入库数量')
    await fillLines(
      dialog,
      order.productList.map((l) => ({ ...l, num: 1 })),
    )

    await rows.nth(0).locator('.acceptance-lines__trace').click()
    const entry = page
      .locator('.el-dialog')
      .filter({ has: page.getByPlaceholder('请扫描/输入药品追溯码', { exact: true }) })
    const box = entry.getByPlaceholder('请扫描/输入药品追溯码', { exact: true })
    await box.fill(code.slice(1))
    await box.press('Enter')
    await shown(page, '追溯码格式错误，请输入20位及以上的字符')
    assert.equal(await box.inputValue(), code.slice(1), 'a short code stays in the box')
    await box.fill(code)
    await box.press('Enter')
    // The code is listed before the next scan, so the second one meets a full line.
    await entry.locator('.el-table__row', { hasText: code }).waitFor()
    // A second code of its own: one that only repeated the first would be refused as a repeat.
    await box.fill(`${code.slice(0, -1)}${code.endsWith('9') ? '8' : '9'}`)
    await box.press('Enter')
    await shown(page, '追溯码数量不能大于项目数量，请删除后添加~')
    await entry.getByText('共 1 条').waitFor()
    await entry.locator('.pub_dialog-ok').click()
    await entry.waitFor({ state: 'hidden' })

    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '保存成功')
    const booked = await call(user, 'GET', `/goods-api/v1/purchase/order/${order.id}`)
    assert.equal(Number(booked.warehousingStatus), 2)
    const docs = await call(
      user,
      'GET',
      '/goods-api/v1/stock/in/page?pharmacyWarehouseType=2&pageNum=1&pageSize=50',
    )
    const doc = docs.list.find((d) => d.linkCode === order.purchaseOrderCode)
    assert.ok(doc, 'the stock-in document links the order')
    const detail = await call(user, 'GET', `/goods-api/v1/stock/in/detail?id=${doc.id}`)
    const codes = detail.productList.flatMap((l) => (l.traceCodeList ?? []).map((c) => c.traceCode ?? c))
    assert.ok(codes.includes(code), 'the typed code went onto the batch')
  })
})
