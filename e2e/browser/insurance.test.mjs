// The settlement assistant's channel in the page against the real assistant stand-in: the footer's
// state through a stop and a restart, the configuration sync on an institution change, the switch
// itself, and a login expiry reported by the assistant.
import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { control, startAssistant as start } from './assistant.mjs'
import { login, storeSession, waitForRoute, withPage, PAGE_ORIGIN, WAIT_MS } from './lib.mjs'

// One data folder for the file, so that a restart finds what the assistant kept.
const dataDir = await mkdtemp(join(tmpdir(), 'torvanel-assistant-'))
let stop = null

async function startAssistant({ reset = true } = {}) {
  stop = await start({ dataDir, reset })
}

async function stopAssistant() {
  const s = stop
  stop = null
  await s?.()
}

after(async () => {
  await stopAssistant()
  await rm(dataDir, { recursive: true, force: true })
})

// The session is stored from another page of the origin, so that the app boots on it: a hash change
// from the login page would reach the router of an app that started without one.
async function openHome(page, user, store) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  await page.evaluate(
    ({ list, current }) => {
      sessionStorage.setItem('MERCHANT_SHOP_LIST', JSON.stringify(list))
      sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(current))
    },
    { list: user.storeList, current: store ?? user.storeList[0] },
  )
  await page.goto(`${PAGE_ORIGIN}/index.html#/home`)
  await waitForRoute(page, '/home')
}

test('the footer goes from checking to connected, shows the loss and reconnects', async (t) => {
  await startAssistant()
  const user = await login('wangjg')
  await withPage(t, async (page) => {
    await openHome(page, user)
    await page.locator('.footer-assistant-text', { hasText: '医保结算助手已连接' }).waitFor()
    assert.match(
      await page.locator('.footer-assistant').getAttribute('title'),
      /^已连接：ws:\/\/127\.0\.0\.1:18889\/chs\/ws\/medical$/,
    )

    await stopAssistant()
    await page.locator('.footer-assistant-text', { hasText: '医保结算助手未连接' }).waitFor()
    assert.match(
      await page.locator('.footer-assistant').getAttribute('title'),
      /请确认本机医保结算助手已启动（点击重试）$/,
    )

    // The page retries every 5 seconds on its own.
    await startAssistant({ reset: false })
    await page
      .locator('.footer-assistant-text', { hasText: '医保结算助手已连接' })
      .waitFor({ timeout: WAIT_MS + 5000 })
  })
})

test('switching the institution asks, reloads, and syncs the new institution to the assistant', async (t) => {
  if (!stop) await startAssistant()
  const user = await login('wangjg')
  assert.ok(user.storeList.length > 1, 'the demo user works for two institutions')
  const [first, second] = user.storeList
  await withPage(t, async (page) => {
    await openHome(page, user, first)
    await page.locator('.footer-assistant-text', { hasText: '医保结算助手已连接' }).waitFor()
    // The sync of the first institution arrived.
    await waitFor(async () =>
      (await control({ inspect: 'config' })).configs.some((c) => c.storeId === String(first.id)),
    )

    await page.evaluate(() => (window.__beforeSwitch = true))
    await page.locator('.footer-store.is-switch').click()
    const items = page.locator('.el-dropdown-menu__item').filter({ visible: true })
    await items.first().waitFor()
    assert.equal(
      await items.filter({ hasText: first.organizationName }).getAttribute('aria-disabled'),
      'true',
    )
    await items.filter({ hasText: second.organizationName }).click()
    const box = page.locator('.el-message-box', { hasText: '切换机构' })
    await box.waitFor()
    assert.match(
      await box.innerText(),
      new RegExp(
        `确认从「${first.organizationName}」切换到「${second.organizationName.replace(/[()（）]/g, '.')}」？`,
      ),
    )

    // Cancelling keeps everything.
    await box.locator('button', { hasText: '取消' }).click()
    assert.equal(JSON.parse(await page.evaluate(() => sessionStorage.getItem('MERCHANT_SHOPS'))).id, first.id)

    await page.locator('.footer-store.is-switch').click()
    await items.filter({ hasText: second.organizationName }).click()
    await box.waitFor()
    await box.locator('button', { hasText: '确认切换' }).click()
    await page.waitForFunction(() => !window.__beforeSwitch, null, { timeout: WAIT_MS })
    assert.equal(
      JSON.parse(await page.evaluate(() => sessionStorage.getItem('MERCHANT_SHOPS'))).id,
      second.id,
    )
    await page.locator('.footer-store-name', { hasText: second.organizationName }).waitFor()
    await waitFor(async () =>
      (await control({ inspect: 'config' })).configs.some((c) => c.storeId === String(second.id)),
    )
    const synced = (await control({ inspect: 'config' })).configs.find((c) => c.storeId === String(second.id))
    assert.equal(synced.mechanismNumber, second.mechanismNumber ?? '')
  })
})

test('a login expiry reported by the assistant returns to the login page', async (t) => {
  if (!stop) await startAssistant()
  await control({ clear: true, faults: { syncConfig: { code: 401, message: '登录已过期' } } })
  const user = await login('wangjg')
  try {
    await withPage(t, async (page) => {
      await openHome(page, user)
      await page.locator('.el-notification', { hasText: '用户信息过期，请重新登录' }).waitFor()
      await waitForRoute(page, '/login')
    })
  } finally {
    await control({ clear: true })
  }
})

async function waitFor(check, ms = WAIT_MS) {
  const until = Date.now() + ms
  while (Date.now() < until) {
    if (await check()) return
    await new Promise((r) => setTimeout(r, 100))
  }
  assert.fail('condition not met in time')
}
