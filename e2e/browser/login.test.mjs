// The login page, the layout and the session guards against the real business server: the three
// ways in, the institution choice, the first-login prompt, menus in both layouts, logout, the idle
// lock and the password change.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { readFileSync, readdirSync, readlinkSync } from 'node:fs'
import { join } from 'node:path'
import { BUSINESS, PAGE_ORIGIN, WAIT_MS, login, waitForRoute, withPage } from './lib.mjs'

const PASSWORD = 'Torvanel@2026'
const open = (page, path) => page.goto(`${PAGE_ORIGIN}/index.html#${path}`)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
// The page lets at most one captcha fetch through every 2 seconds.
const THROTTLE_MS = 2100

// The running business server's executable and data folder, read from its command line (the
// runner starts it; its outbox, captchas and QR tickets live in that folder).
function businessServer() {
  const port = new URL(BUSINESS).port
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    let args
    try {
      args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')
    } catch {
      continue
    }
    if (!args[0]?.endsWith('torvanel-business')) continue
    const listen = args[args.indexOf('--listen') + 1] ?? ''
    const data = args[args.indexOf('--data') + 1]
    if (!listen.endsWith(`:${port}`) || !data) continue
    const cwd = readlinkSync(`/proc/${pid}/cwd`)
    return { binary: readlinkSync(`/proc/${pid}/exe`), data: data.startsWith('/') ? data : join(cwd, data) }
  }
  throw new Error('no business server found on ' + BUSINESS)
}
const server = businessServer()

const sql = (query) =>
  execFileSync('sqlite3', [join(server.data, 'business.db'), query], { encoding: 'utf8' }).trim()
const captchaCode = (uuid) =>
  sql(`SELECT code FROM captchas WHERE uuid = '${uuid.replace(/[^0-9a-f]/g, '')}'`)
function lastSms(mobile) {
  const lines = readFileSync(join(server.data, 'sms-outbox.txt'), 'utf8').trim().split('\n')
  const mine = lines.map((l) => l.split('\t')).filter((f) => f[1] === mobile)
  return mine.at(-1)?.[3]
}
const session = (page, key) => page.evaluate((k) => sessionStorage.getItem(k), key)
const sessionUuid = async (page) => JSON.parse((await session(page, 'UUID')) ?? '""')
const field = (page, placeholder) => page.locator(`input[placeholder="${placeholder}"]:visible`).first()
const message = (page, text) => page.locator('.el-message', { hasText: text }).first()

async function passwordLogin(page, username, password = PASSWORD) {
  await open(page, '/login')
  await waitForRoute(page, '/login')
  await field(page, '请输入账号').fill(username)
  await field(page, '请输入密码').fill(password)
  await page.locator('.login-btn').click()
}

async function menuTreeAnswer(user) {
  const headers = {
    [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
    'Client-Id': 'merchant',
    Platform: 'WEB',
  }
  const res = await fetch(`${BUSINESS}/merchant-api/v1/merchant/menu/list`, { headers })
  return res.json()
}
const menuTree = async (user) => (await menuTreeAnswer(user)).result

test('password login: a wrong captcha is refused, the right one logs a one-institution user in', async (t) => {
  await withPage(t, async (page) => {
    await passwordLogin(page, 'qiantai', 'wrong-password')
    await message(page, '账号或密码错误').waitFor()
    // From now on the captcha row is shown and required.
    await field(page, '请输入验证码').waitFor()
    await sleep(THROTTLE_MS)
    await page.locator('.login-btn').click()
    await page.locator('.el-form-item__error', { hasText: '请输入验证码' }).waitFor()

    await field(page, '请输入密码').fill(PASSWORD)
    const wrong = captchaCode(await sessionUuid(page)) === '0000' ? '1111' : '0000'
    await field(page, '请输入验证码').fill(wrong)
    await page.locator('.login-btn').click()
    await message(page, '验证码错误').waitFor()

    await sleep(THROTTLE_MS)
    // The failed attempt fetched a new captcha; a click on the image is throttled, so wait first.
    await page.locator('img.captcha').click()
    await page.waitForFunction(() => sessionStorage.getItem('UUID'))
    await sleep(300)
    await field(page, '请输入验证码').fill(captchaCode(await sessionUuid(page)))
    await field(page, '请输入密码').fill(PASSWORD)
    await page.locator('.login-btn').click()
    await waitForRoute(page, '/home')
    await page.locator('.el-notification', { hasText: '欢迎登录系统' }).waitFor()
    const notice = await page.locator('.el-notification').first().innerText()
    assert.match(notice, /你好，安康仁心诊所/)
    const shop = JSON.parse(await session(page, 'MERCHANT_SHOPS'))
    assert.equal(shop.organizationName, '安康仁心诊所')
    assert.ok(JSON.parse(await session(page, 'HOSPITAL_SYS_MENU')).length > 0)
    assert.ok(await session(page, 'ACCESS_TOKEN'))
  })
})

test('SMS login through the outbox; the remembered login is removed by it', async (t) => {
  await withPage(t, async (page) => {
    await open(page, '/login')
    await page.evaluate(() => localStorage.setItem('REMEMBER_LOGIN', 'stale'))
    await page.locator('.tab-sms').click()
    await page.locator('.sms-link').click()
    await message(page, '请先输入手机号').waitFor()
    await field(page, '请输入手机号').fill('13800010004')
    await sleep(THROTTLE_MS)
    await page.locator('.sms-link').click()
    await message(page, '短信发送成功，请查看您的手机').waitFor()
    assert.match(await page.locator('.sms-link').innerText(), /^\d+ s$/)
    const code = lastSms('13800010004')
    assert.match(code, /^\d{6}$/)
    await field(page, '请输入验证码').fill(code)
    await page.locator('.login-btn').click()
    await waitForRoute(page, '/home')
    assert.equal(JSON.parse(await session(page, 'MERCHANT_SHOPS')).organizationName, '安康中西医结合医院')
    assert.equal(await page.evaluate(() => localStorage.getItem('REMEMBER_LOGIN')), null)
  })
})

test('QR login confirmed, then the institution choice of a multi-institution user', async (t) => {
  await withPage(t, async (page) => {
    await open(page, '/login')
    const answer = page.waitForResponse((r) => r.url().includes('/auth/wechat/qrcode'))
    await page.locator('.scan-toggle').click()
    const uuid = (await (await answer).json()).result.uuid
    await page.locator('img.qr-image').waitFor()
    // Unconfirmed polls keep the page waiting.
    await page.waitForResponse((r) => r.url().includes('/auth/wechat/login'))
    await sleep(1600)
    assert.equal(await page.evaluate(() => location.hash), '#/login')

    execFileSync(server.binary, ['--data', server.data, '--quiet', '--confirm-qr', uuid, 'admin'])
    await page.locator('.store-select').waitFor({ timeout: WAIT_MS })
    assert.equal(await session(page, 'MERCHANT_SHOPS'), null)
    await sleep(500)
    assert.equal(await page.evaluate(() => location.hash), '#/login')

    await page.locator('.store-select').click()
    await page.locator('.el-select-dropdown__item', { hasText: '安康大药房（文一店）' }).click()
    await page.locator('.enter-btn').click()
    await waitForRoute(page, '/home')
    assert.equal(JSON.parse(await session(page, 'MERCHANT_SHOPS')).organizationName, '安康大药房（文一店）')
    assert.match(await page.locator('.el-notification').first().innerText(), /你好，安康大药房（文一店）/)
  })
})

test('first login with the initial password: the prompt, the change, and back to the login page', async (t) => {
  await withPage(t, async (page) => {
    await passwordLogin(page, 'zhouyt', 'Ankang#123')
    await waitForRoute(page, '/home')
    await message(page, '您的密码为初始密码，请尽快修改密码').waitFor()
    const dialog = page.locator('.el-dialog', { hasText: '修改密码' })
    await dialog.waitFor()

    await dialog.locator('.pwd-old input').fill('Ankang#123')
    await dialog.locator('.pwd-new input').fill('Ankang#456')
    await dialog.locator('.pwd-confirm input').fill('Ankang#789')
    await dialog.locator('.pub_dialog-ok').click()
    await message(page, '两次输入的新密码不一致！').waitFor()
    await dialog.locator('.pwd-confirm input').fill('Ankang#456')
    await dialog.locator('.pub_dialog-ok').click()
    await message(page, '密码修改成功，请重新登录').waitFor()
    await waitForRoute(page, '/login')
    assert.equal(await session(page, 'ACCESS_TOKEN'), null)
    assert.equal(await session(page, 'USER_INFO'), null)

    // The new password works, and the prompt no longer appears.
    await passwordLogin(page, 'zhouyt', 'Ankang#456')
    await waitForRoute(page, '/home')
    await sleep(500)
    assert.equal(await page.locator('.el-dialog', { hasText: '修改密码' }).count(), 0)
  })
})

test('menus and path matching in both layouts; logout clears the session and keeps the persistent keys', async (t) => {
  const user = await login('qiantai')
  const tree = await menuTree(user)
  const withKids = tree.find((n) => n.children?.length && n.children.some((c) => c.children?.length))
  assert.ok(withKids, 'the demo menu has a three-level branch')
  let leaf = withKids
  while (leaf.children?.length) leaf = leaf.children[0]
  const norm = (p) => '/' + p.replace(/^\//, '').replace(/\/$/, '')

  await withPage(t, async (page) => {
    await passwordLogin(page, 'qiantai')
    await waitForRoute(page, '/home')
    await page.locator('.aside-item').first().waitFor()
    assert.equal(await page.locator('.aside-item').count(), tree.length)

    // Classic: a first-level click opens its first leaf and shows the second and third rows.
    await page.locator(`.aside-item[data-menu-id="${withKids.id}"]`).click()
    await waitForRoute(page, norm(leaf.component))
    assert.equal(await page.locator('.aside-item.active').getAttribute('data-menu-id'), String(withKids.id))
    assert.equal(await page.locator('.second-row .submenu-item').count(), withKids.children.length)
    assert.equal(
      (await page.locator('.second-row .submenu-item.active').innerText()).trim(),
      withKids.children[0].name,
    )
    assert.equal((await page.locator('.third-row .third-item.active').innerText()).trim(), leaf.name)

    // A route no menu matches: nothing highlighted, the second row falls back to the first child.
    await page.evaluate(() => (location.hash = '/user/setting'))
    await waitForRoute(page, '/user/setting')
    await sleep(300)
    assert.equal(await page.locator('.aside-item.active').count(), 0)

    // Top layout: the same tree horizontally, the active item by the same rule.
    await page.evaluate((p) => (location.hash = p), norm(leaf.component))
    await page.locator('.tool-layout').click()
    await page.locator('.top-menu').waitFor()
    assert.equal(await page.locator('.aside-item').count(), 0)
    assert.equal(await page.evaluate(() => localStorage.getItem('layout')), 'top')
    const active = page.locator('.top-menu .el-menu-item.is-active')
    assert.equal(await active.getAttribute('data-menu-id'), String(withKids.id))

    // "个人信息" empties the second row.
    await page.locator('.user-menu').hover()
    await page.locator('.menu-user-info').click()
    await waitForRoute(page, '/user/info')
    assert.equal(await page.locator('.second-row').count(), 0)

    // Logout through the settings drawer.
    const pageUser = JSON.parse(await session(page, 'USER_INFO'))
    await page.evaluate(() => localStorage.setItem('REMEMBER_LOGIN', 'kept'))
    await page.locator('.user-menu').hover()
    await page.locator('.menu-settings').click()
    await page.locator('.logout-btn').click()
    await page.locator('.el-message-box', { hasText: '确定要退出登录吗？' }).waitFor()
    await page.locator('.el-message-box .el-button--primary').click()
    await waitForRoute(page, '/login')
    await page.locator('.el-notification', { hasText: '已退出登录' }).waitFor()
    for (const key of ['ACCESS_TOKEN', 'USER_INFO', 'MERCHANT_SHOPS', 'HOSPITAL_SYS_MENU', 'currMenu']) {
      assert.equal(await session(page, key), null, key)
    }
    assert.equal(await page.evaluate(() => localStorage.getItem('layout')), 'top')
    assert.equal(await page.evaluate(() => localStorage.getItem('REMEMBER_LOGIN')), 'kept')
    // The page's token is gone on the server too.
    assert.equal((await menuTreeAnswer(pageUser)).code, 401)
  })
})

test('the idle lock after 30 minutes survives a reload and unlocks with password and captcha', async (t) => {
  await withPage(t, async (page) => {
    await page.clock.install()
    await passwordLogin(page, 'qiantai')
    await waitForRoute(page, '/home')
    await page.clock.fastForward('29:00')
    await page.mouse.move(200, 300)
    await page.clock.fastForward('29:00')
    assert.equal(await page.locator('.lock-screen').count(), 0)
    await page.clock.fastForward('01:01')
    await page.locator('.lock-screen').waitFor()
    assert.equal(await session(page, 'LOCK_SCREEN_LOCKED'), '1')
    assert.equal(await page.locator('.app-layout.is-locked').count(), 1)

    const captcha = page.waitForResponse((r) => r.url().includes('/auth/captcha/easy'))
    await page.reload()
    const uuid = (await (await captcha).json()).result.uuid
    await page.locator('.lock-screen').waitFor()

    await page.locator('.lock-password input').fill('not-the-password')
    await page.locator('.lock-code input').fill(captchaCode(uuid))
    const next = page.waitForResponse((r) => r.url().includes('/auth/captcha/easy'))
    await page.locator('.lock-unlock').click()
    await page.locator('.lock-error', { hasText: '账号或密码错误' }).waitFor()
    assert.equal(await page.locator('.lock-code input').inputValue(), '')
    const fresh = (await (await next).json()).result.uuid

    await page.locator('.lock-password input').fill(PASSWORD)
    await page.locator('.lock-code input').fill(captchaCode(fresh))
    await page.locator('.lock-unlock').click()
    await message(page, '解锁成功').waitFor()
    await page.locator('.lock-screen').waitFor({ state: 'detached' })
    assert.equal(await session(page, 'LOCK_SCREEN_LOCKED'), null)
  })
})
