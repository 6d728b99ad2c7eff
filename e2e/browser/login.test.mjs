// The login page against the real business server: password with captcha, SMS code through the
// server's outbox, QR scan confirmed with the server's tool, and the institution choice.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { BUSINESS, WAIT_MS, waitForRoute, withPage, shown } from './lib.mjs'
import {
  PASSWORD,
  THROTTLE_MS,
  captchaCode,
  field,
  lastSms,
  open,
  keepNotifications,
  passwordLogin,
  server,
  shownNotification,
  session,
  sessionUuid,
  sleep,
} from './login-helpers.mjs'

test('password login: a wrong captcha is refused, the right one logs a one-institution user in', async (t) => {
  await withPage(t, async (page) => {
    await keepNotifications(page)
    await passwordLogin(page, 'qiantai', 'wrong-password', { settle: true })
    await shown(page, '账号或密码错误')
    // From now on the captcha row is shown and required.
    await field(page, '请输入验证码').waitFor()
    await sleep(THROTTLE_MS)
    await page.locator('.login-btn').click()
    await page.locator('.el-form-item__error', { hasText: '请输入验证码' }).waitFor()

    await field(page, '请输入密码').fill(PASSWORD)
    const wrong = captchaCode(await sessionUuid(page)) === '0000' ? '1111' : '0000'
    await field(page, '请输入验证码').fill(wrong)
    await page.locator('.login-btn').click()
    await shown(page, '验证码错误')

    await sleep(THROTTLE_MS)
    // The failed attempt fetched a new captcha; a click on the image is throttled, so wait first.
    // The code read is the new captcha's once its number has replaced the last one in the session.
    const last = await session(page, 'UUID')
    await page.locator('img.captcha').click()
    await page.waitForFunction((l) => (sessionStorage.getItem('UUID') ?? l) !== l, last)
    await sleep(300)
    await field(page, '请输入验证码').fill(captchaCode(await sessionUuid(page)))
    await field(page, '请输入密码').fill(PASSWORD)
    await page.locator('.login-btn').click()
    await waitForRoute(page, '/home')
    const notice = await shownNotification(page, '欢迎登录系统')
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
    await sleep(THROTTLE_MS)
    await page.locator('.sms-link').click()
    await shown(page, '请先输入手机号')
    await field(page, '请输入手机号').fill('13800010004')
    await sleep(THROTTLE_MS)
    await page.locator('.sms-link').click()
    await shown(page, '短信发送成功，请查看您的手机')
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

test('SMS login of a mobile whose codes were guessed at: the page asks for the captcha', async (t) => {
  const mobile = '13800010003'
  const post = (path, body) =>
    fetch(`${BUSINESS}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    }).then((r) => r.json())
  // Ten wrong codes: from now on the mobile's sends and checks need the image captcha.
  for (let i = 0; i < 10; i++) await post('/auth-api/v1/auth/sms/login', { mobile, smsCode: '000000' })
  await withPage(t, async (page) => {
    await open(page, '/login')
    await page.locator('.tab-sms').click()
    await field(page, '请输入手机号').fill(mobile)
    // Each answer to a call that needs the captcha brings a new one: its number replaces the last
    // one in the session.
    const nextCaptcha = async (before) => {
      await page.waitForFunction((b) => sessionStorage.getItem('UUID') !== b, before, { timeout: WAIT_MS })
      return captchaCode(await sessionUuid(page))
    }
    await sleep(THROTTLE_MS)
    const first = await session(page, 'UUID')
    await page.locator('.sms-link').click()
    await shown(page, '请输入图形验证码')
    await field(page, '请输入图形验证码').fill(await nextCaptcha(first))
    const second = await session(page, 'UUID')
    await sleep(THROTTLE_MS)
    await page.locator('.sms-link').click()
    await shown(page, '短信发送成功，请查看您的手机')
    await field(page, '请输入图形验证码').fill(await nextCaptcha(second))
    await field(page, '请输入验证码').fill(lastSms(mobile))
    await page.locator('.login-btn').click()
    // The mobile's user works for several institutions: logged in, the page asks which one.
    await page.locator('.store-select').waitFor({ timeout: WAIT_MS })
    await page.locator('.enter-btn').click()
    await waitForRoute(page, '/home')
  })
})

test('QR login confirmed, then the institution choice of a multi-institution user', async (t) => {
  await withPage(t, async (page) => {
    await keepNotifications(page)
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
    assert.match(await shownNotification(page, '欢迎登录系统'), /你好，安康大药房（文一店）/)
  })
})
