// The institution card's API接口管理 against the real business server: insurance fields submitted,
// reviewed and then read-only, reaching the settlement assistant after an institution switch; the
// traceability link checked against the platform stand-in (外网) or given a switch (内网).
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { control, startAssistant } from './assistant.mjs'
import { login, storeSession, waitForRoute, withPage, PAGE_ORIGIN, WAIT_MS, shown } from './lib.mjs'
import { adminPage, api, okAnswer, server } from './login-helpers.mjs'

const PAGE = '/sys-m/institution/institution-m'
let stopAssistant = null
after(async () => {
  await stopAssistant?.()
})

// The platform's review, as its operator runs it beside the server.
const review = (kind, storeId, decision, remark) =>
  execFileSync(server.binary, [
    '--data',
    server.data,
    '--review',
    kind,
    String(storeId),
    decision,
    ...(remark ? [remark] : []),
  ])

const storeOf = (user, name) => user.storeList.find((s) => s.organizationName === name)
const card = (page, name) => page.locator('[data-test=store-card]', { hasText: name })
const dialog = (page) => page.locator('.el-dialog', { hasText: 'API接口管理' })

async function openInterfaces(page, name) {
  await card(page, name).locator('[data-test=store-api]').click()
  await dialog(page).getByText('医保接口信息配置').waitFor()
  return dialog(page)
}
const button = (d, name) => d.getByRole('button', { name, exact: true })
const fieldOf = (d, label) => d.locator('.el-form-item', { hasText: label }).locator('input').first()

async function waitFor(check, ms = WAIT_MS) {
  const until = Date.now() + ms
  while (Date.now() < until) {
    if (await check()) return
    await new Promise((r) => setTimeout(r, 100))
  }
  assert.fail('condition not met in time')
}

test('insurance fields go to review, are read-only once approved and reach the assistant', async (t) => {
  const name = '安康大药房（文一店）'
  const admin = await login('admin')
  const store = storeOf(admin, name)
  // Seeded as approved; a rejection lets it be edited again.
  review('medical', store.id, 'reject', '定点机构编码有误')

  await withPage(t, async (page) => {
    await adminPage(page, PAGE)
    let d = await openInterfaces(page, name)
    // Saved data: read-only until 编辑.
    assert.equal(await fieldOf(d, '定点机构编码').isDisabled(), true)
    await button(d, '编辑').click()
    await fieldOf(d, '定点机构编码').fill('P33010600999')
    await fieldOf(d, '医保IP地址').fill('10.20.30.40')
    await button(d, '提交审核').click()
    await shown(page, '提交成功')
    await card(page, name).getByText('(医保审核中)').waitFor()

    review('medical', store.id, 'approve')
    await page.reload()
    await waitForRoute(page, PAGE)
    d = await openInterfaces(page, name)
    assert.equal(await fieldOf(d, '定点机构编码').inputValue(), 'P33010600999')
    assert.equal(await fieldOf(d, '定点机构编码').isDisabled(), true)
    for (const b of ['编辑', '提交审核', '取消']) assert.equal(await button(d, b).count(), 0, b)
  })
  // The server holds the approved fields too.
  const refused = await api(admin, 'POST', '/merchant-api/v1/merchant/store/update', {
    id: store.id,
    mechanismNumber: 'P0',
  })
  assert.equal(refused.code, 400)

  // A login after the approval carries the new identifiers; the switch syncs them.
  stopAssistant = await startAssistant()
  const user = await login('admin')
  const first = user.storeList.find((s) => s.id !== store.id)
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    await page.evaluate(
      ({ list, current }) => {
        sessionStorage.setItem('MERCHANT_SHOP_LIST', JSON.stringify(list))
        sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(current))
      },
      { list: user.storeList, current: first },
    )
    await page.goto(`${PAGE_ORIGIN}/index.html#/home`)
    await waitForRoute(page, '/home')
    await page.locator('.footer-assistant-text', { hasText: '医保结算助手已连接' }).waitFor()
    await page.locator('.footer-store.is-switch').click()
    await page.locator('.el-dropdown-menu__item:visible', { hasText: name }).click()
    await page.locator('.el-message-box').getByRole('button', { name: '确认切换' }).click()
    await page.locator('.footer-store-name', { hasText: name }).waitFor()
    await waitFor(async () =>
      (await control({ inspect: 'config' })).configs.some(
        (c) => c.storeId === String(store.id) && c.mechanismNumber === 'P33010600999',
      ),
    )
    const synced = (await control({ inspect: 'config' })).configs.findLast(
      (c) => c.storeId === String(store.id),
    )
    assert.equal(synced.medicalIp, '10.20.30.40')
  })
})

test('外网: the check fills the enterprise name, an edit asks for a new check, a rejection shows why', async (t) => {
  const name = '安康大药房（文一店）'
  await withPage(t, async (page) => {
    const admin = await adminPage(page, PAGE)
    const store = storeOf(admin, name)
    let d = await openInterfaces(page, name)
    await d.locator('[data-test=interface-entry]', { hasText: '码上放心' }).click()
    await d.getByText('码上放心接口信息配置').waitFor()
    const id = d.locator('input[data-test=ref-ent-id]')
    const entName = d.locator('input[data-test=enterprise-name]')
    // Nothing saved: editable at once.
    await id.fill('  ENT330106000000202 ')
    await button(d, '校验').click()
    await shown(page, '校验通过')
    assert.equal(await entName.inputValue(), '安康大药房（文一店）')
    await d.getByText('标识正确').waitFor()

    await id.press('End')
    await id.pressSequentially('9')
    assert.equal(await entName.inputValue(), '')
    await button(d, '提交审核').click()
    await shown(page, '请先点击「校验」确认企业唯一标识，校验通过后自动回填企业名称')

    await id.fill('ENT330106000000202')
    await id.press('Enter')
    await waitFor(async () => (await entName.inputValue()) === '安康大药房（文一店）')
    await button(d, '提交审核').click()
    await shown(page, '提交成功')
    const sent = okAnswer(
      await api(admin, 'GET', `/dict-api/v1/codeTrustConfig/getByOrg?merchantStoreId=${store.id}`),
    )
    assert.equal(sent.refEntId, 'ENT330106000000202')
    assert.equal(sent.auditStatus, '0')

    review('codetrust', store.id, 'reject', '企业名称与执业许可证不符')
    d = await openInterfaces(page, name)
    await d.locator('[data-test=interface-entry]', { hasText: '码上放心' }).click()
    await d.locator('[data-test=audit-tag]', { hasText: '审核驳回' }).waitFor()
    await d.getByText('驳回原因：企业名称与执业许可证不符').waitFor()
    // Saved data is read-only until 编辑.
    assert.equal(await id.isDisabled(), true)
    await button(d, '编辑').click()
    assert.equal(await id.isDisabled(), false)
  })
})

test('内网: the switch address rule, and the token never comes back', async (t) => {
  const name = '安康仁心诊所'
  await withPage(t, async (page) => {
    const admin = await adminPage(page, PAGE)
    const store = storeOf(admin, name)
    const d = await openInterfaces(page, name)
    await d.locator('[data-test=interface-entry]', { hasText: '码上放心' }).click()
    await d.getByText('内网', { exact: true }).click()
    const ip = d.locator('input[data-test=switch-ip]')
    const token = d.locator('input[data-test=switch-token]')
    await ip.fill('192.168.1.10:8080')
    await token.fill('tk-secret-77')
    await button(d, '提交审核').click()
    await shown(page, '交换机地址需以 http:// 或 https:// 开头')
    await ip.fill('http://192.168.1.10')
    await button(d, '提交审核').click()
    await shown(page, '交换机地址需包含主机与端口，形如 http://192.168.1.10:8080')

    // 外网 and back empties the switch fields.
    await d.getByText('外网', { exact: true }).click()
    await d.getByText('内网', { exact: true }).click()
    assert.equal(await ip.inputValue(), '')
    assert.equal(await token.inputValue(), '')

    // An explicit :80 after http:// counts as no port, as URL parsing drops it.
    await ip.fill(' http://192.168.1.10:80 ')
    await token.fill('tk-secret-77')
    assert.equal(await token.getAttribute('type'), 'password')
    await button(d, '提交审核').click()
    await shown(page, '交换机地址需包含主机与端口')
    await ip.fill(' http://192.168.1.10:8080 ')
    await button(d, '提交审核').click()
    await shown(page, '提交成功')
    const answer = await api(
      admin,
      'GET',
      `/dict-api/v1/codeTrustConfig/getByOrg?merchantStoreId=${store.id}`,
    )
    assert.equal(answer.result.switchIp, 'http://192.168.1.10:8080')
    assert.equal(answer.result.switchTokenSet, true)
    assert.ok(!JSON.stringify(answer).includes('tk-secret-77'))
  })
})
