// The patient archives page against the business server: creating an archive (the mobile is
// required, the ID number is not and fills birthday, sex and age), "清空" turning a change into a
// creation, the list's first selection, and the patient picker's double click (in the widget harness).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, storeSession, waitForRoute, withPage, PAGE_ORIGIN, shown } from './lib.mjs'

const message = (page, text) => page.locator('.el-message', { hasText: text }).first()
const dialog = (page, title) => page.locator('.pub_dialog', { hasText: title }).first()

async function openPatients(page, user) {
  // The session is stored from the harness page: the login page may still be settling its own.
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.goto(`${PAGE_ORIGIN}/index.html#/register-m/patient`)
  await waitForRoute(page, '/register-m/patient')
  await page.locator('.user-list__item').first().waitFor()
}

const archiveValue = (page, label) => page.locator(`.archive-card__value--${label}`).innerText()

test('建档: refused without a mobile, accepted without an ID; a valid ID fills birthday, sex and age', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await openPatients(page, user)
    const before = await page.locator('.user-list__item').count()

    await page.locator('.user-list__create').click()
    const d = dialog(page, '患者建档')
    await d.waitFor()
    await d.locator('.archive-name input').fill('测试建档甲')
    await d.locator('.pub_dialog-ok').click()
    await d.locator('.el-form-item__error', { hasText: '请输入联系电话' }).waitFor()

    await d.locator('.archive-idcard input').fill('1234')
    await d.locator('.archive-mobile input').click()
    await d.locator('.el-form-item__error', { hasText: '证件号码格式不正确' }).waitFor()
    await d.locator('.archive-idcard input').fill('')
    await d.locator('.archive-mobile input').fill('13900001111')
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '建档成功')
    await d.waitFor({ state: 'hidden' })
    // The list reloads with the new archive.
    await page.locator('.user-list__item', { hasText: '测试建档甲' }).waitFor()
    assert.equal(await page.locator('.user-list__item').count(), before + 1)

    await page.locator('.user-list__create').click()
    await d.waitFor()
    // An even sex digit: a woman born on 1990-03-07.
    await d.locator('.archive-idcard input').fill('110101199003071244')
    assert.equal(await d.locator('.archive-birthday input').inputValue(), '1990-03-07')
    assert.ok(await d.locator('.archive-gender .el-radio.is-checked', { hasText: '女' }).isVisible())
    assert.match(await d.locator('.archive-age input').inputValue(), /^\d+岁/)
    await d.locator('.pub_dialog-close').click()
    await d.waitFor({ state: 'hidden' })
  })
})

test('"清空" in the change dialog turns the change into a creation', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await openPatients(page, user)
    const first = (await page.locator('.user-list__item .user-list__name').first().innerText()).trim()
    await page.locator('.archive-card__value--姓名', { hasText: first }).waitFor()
    const before = await page.locator('.user-list__item').count()

    await page.locator('.patient-page__edit').click()
    const d = dialog(page, '患者信息修改')
    await d.waitFor()
    assert.equal(await d.locator('.archive-name input').inputValue(), first)
    await d.locator('.archive-clear').click()
    assert.equal(await d.locator('.archive-name input').inputValue(), '')
    assert.equal(await d.locator('.archive-clear').count(), 0)
    await d.locator('.archive-name input').fill('清空后新建')
    await d.locator('.archive-mobile input').fill('13900002222')
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '建档成功')
    await page.locator('.user-list__item', { hasText: '清空后新建' }).waitFor()
    assert.equal(await page.locator('.user-list__item').count(), before + 1)
    // The archive that was open is unchanged.
    await page.locator('.user-list__item', { hasText: first }).first().click()
    await page.locator('.archive-card__value--姓名', { hasText: first }).waitFor()
  })
})

test('the list selects its first patient on the first load only', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await openPatients(page, user)
    const names = page.locator('.user-list__item .user-list__name')
    const first = (await names.first().innerText()).trim()
    await page.locator('.archive-card__value--姓名', { hasText: first }).waitFor()
    assert.notEqual(await page.locator('.patient-page__code b').innerText(), '--')

    const second = (await names.nth(1).innerText()).trim()
    await names.nth(1).click()
    await page.locator('.archive-card__value--姓名', { hasText: second }).waitFor()
    const loads = []
    page.on('request', (r) => {
      if (/\/outpatient-api\/v1\/patient\/\d+/.test(r.url())) loads.push(r.url())
    })
    const listed = page.waitForResponse((r) => r.url().includes('/outpatient-api/v1/patient/list'))
    await page.locator('.user-list__search-btn').click()
    await listed
    await page.waitForTimeout(300)
    assert.deepEqual(loads, [])
    assert.equal((await archiveValue(page, '姓名')).trim(), second)
    assert.ok(await page.locator('.user-list__item.is-active', { hasText: second }).isVisible())
  })
})

test('the patient picker chooses by double click and closes', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    await page.goto(
      `${PAGE_ORIGIN}/harness/index.html?widget=patient-list&condition=${encodeURIComponent('李秀兰')}`,
    )
    const d = dialog(page, '患者列表')
    const row = d.locator('.patient-picker__table .el-table__body tr', { hasText: '李秀兰' }).first()
    await row.waitFor()
    assert.equal(await d.locator('.patient-picker__search input').inputValue(), '李秀兰')
    await row.dblclick()
    await page.locator('#patient-chosen', { hasText: '李秀兰' }).waitFor()
    assert.equal(await page.locator('#patient-chosen').getAttribute('data-open'), 'false')
  })
})

test('the recharge audit asks a reason for a refusal only; the export says it is not supported', async (t) => {
  const user = await login()
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    await page.goto(`${PAGE_ORIGIN}/index.html#/register-m/recharge-record`)
    const pending = page.locator('.recharge-record__table .el-table__body tr').first()
    await pending.locator('.el-button', { hasText: '审核' }).click()
    const d = dialog(page, '充值审核')
    await d.waitFor()
    assert.equal(await d.locator('.audit-remark').count(), 0)
    await d.locator('.el-radio', { hasText: '审核拒绝' }).click()
    await d.locator('.pub_dialog-ok').click()
    await d.locator('.el-form-item__error', { hasText: '请输入拒绝原因' }).waitFor()
    await d.locator('.audit-remark textarea').fill('凭证金额不符')
    await d.locator('.pub_dialog-ok').click()
    await shown(page, '审核成功')
    await pending.locator('td', { hasText: '审核拒绝' }).waitFor()
    assert.ok(await pending.locator('.el-button', { hasText: '审核' }).isDisabled())

    await page.locator('.recharge-record__export').click()
    await page.locator('.el-message-box', { hasText: '确认导出当前数据吗？' }).waitFor()
    await page.locator('.el-message-box .el-button', { hasText: '确认' }).click()
    await shown(page, '暂不支持导出')
    assert.equal(await message(page, '导出成功').count(), 0)
  })
})
