// The shell against the real business server: the login page's three layouts, its contact column
// and the version text's five clicks; the idle lock unlocking on the first try; an unknown address
// inside the layout.
import { readFileSync } from 'node:fs'
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, storeSession, waitForRoute, withPage, shown } from './lib.mjs'
import { PASSWORD, captchaCode, open, passwordLogin, session, sleep, sql } from './login-helpers.mjs'

const VERSION = JSON.parse(readFileSync(new URL('../../package.json', import.meta.url), 'utf8')).version
const visible = (page, selector) => page.locator(selector).first().isVisible()

test('the login page lays itself out for desktop, tablet and phone widths, following a resize', async (t) => {
  await withPage(t, async (page) => {
    await open(page, '/login')
    await page.locator('.login-box').waitFor()
    for (const [width, kind, logo, banner, sideDirection] of [
      [1440, 'desktop', true, true, 'column'],
      [1200, 'desktop', true, true, 'column'],
      [1199, 'tablet', false, true, 'row'],
      [576, 'tablet', false, true, 'row'],
      [575, 'mobile', false, false, 'row'],
      [375, 'mobile', false, false, 'row'],
    ]) {
      await page.setViewportSize({ width, height: 800 })
      await page.locator(`.login-page.is-${kind}`).waitFor()
      if (logo) await page.locator('.login-logo').waitFor()
      assert.equal(await visible(page, '.login-logo'), logo, `logo at ${width}`)
      assert.equal(await visible(page, '.login-banner'), banner, `pictures at ${width}`)
      const side = page.locator('.login-side')
      assert.equal(await side.evaluate((e) => getComputedStyle(e).flexDirection), sideDirection)
      const box = await page.locator('.login-box').boundingBox()
      assert.ok(box.x >= 0 && box.x + box.width <= width, `the form fits ${width} px`)
      assert.equal(await page.locator('.login-version').innerText(), `版本 ${VERSION}`)
    }
  })
})

test('the contact column shows its QR images and the number on hover', async (t) => {
  await withPage(t, async (page) => {
    await open(page, '/login')
    for (const [key, text, image] of [
      ['official', '关注公众号【安康Halvoran】', true],
      ['mini', '关注小程序【Pellucar】', true],
      ['phone', '电话/微信:', false],
      ['wecom', '', true],
    ]) {
      await page.locator(`.side-${key}`).hover()
      const pop = page.locator(`.login-side-pop-${key}`)
      await pop.waitFor()
      if (text) assert.match(await pop.innerText(), new RegExp(text.replace(/[【】]/g, '.')))
      if (image) {
        const loaded = await pop
          .locator('img.login-side-qr')
          .evaluate((i) => i.complete && i.naturalWidth > 0)
        assert.ok(loaded, `${key} image loads under the policy`)
      } else {
        assert.match(await pop.locator('.login-side-phone').innerText(), /\d/)
      }
      await page.mouse.move(0, 0)
      await pop.waitFor({ state: 'hidden' })
    }
  })
})

test('five quick clicks on the login version open the console; a pause of 2 s starts the count again', async (t) => {
  await withPage(t, async (page) => {
    await open(page, '/login')
    const version = page.locator('.login-version')
    for (let i = 0; i < 4; i++) await version.click()
    await sleep(2100)
    for (let i = 0; i < 4; i++) await version.click()
    await sleep(300)
    assert.equal(await page.locator('#__vconsole').count(), 0)
    await version.click()
    await page.locator('#__vconsole').waitFor({ state: 'attached' })
  })
})

test('the idle lock fetches its captcha when it falls and unlocks on the first try', async (t) => {
  await withPage(t, async (page) => {
    await page.clock.install()
    const captchas = []
    page.on('response', (r) => {
      if (r.url().includes('/auth/captcha/easy')) captchas.push(r)
    })
    await passwordLogin(page, 'lixm')
    await page.waitForURL(/#\/home$/)
    await page.locator('.app-footer').waitFor()
    const beforeLock = captchas.length
    // The screen's captcha must not be one fetched with the layout: that one would be long
    // expired on the server after 30 minutes of real idling.
    await page.clock.fastForward('10:00')
    assert.equal(captchas.length, beforeLock, 'no captcha while unlocked')
    const atLock = page.waitForResponse((r) => r.url().includes('/auth/captcha/easy'))
    await page.clock.fastForward('20:01')
    await page.locator('.lock-screen').waitFor()
    const uuid = (await (await atLock).json()).result.uuid
    await page.locator('.lock-screen img.lock-captcha').waitFor()
    await page.locator('.lock-password input').fill(PASSWORD)
    await page.locator('.lock-code input').fill(captchaCode(uuid))
    await page.locator('.lock-unlock').click()
    await shown(page, '解锁成功')
    await page.locator('.lock-screen').waitFor({ state: 'detached' })
    assert.equal(await session(page, 'LOCK_SCREEN_LOCKED'), null)
  })
})

test('an unknown address shows the not-found page inside the layout, after a reload too, with a way home', async (t) => {
  const user = await login('lixm')
  await withPage(t, async (page) => {
    await open(page, '/login')
    // A hash set before the first navigation has settled would be overtaken by it.
    await waitForRoute(page, '/login')
    await storeSession(page, user)
    for (const path of ['/no/such/page', '/pharmacy-m/no-such-screen']) {
      await open(page, path)
      await page.locator('.app-layout .not-found', { hasText: '页面不存在' }).waitFor()
      await page.reload()
      await page.locator('.app-layout .not-found', { hasText: '页面不存在' }).waitFor()
      // The layout may render its footer after the page; a loaded machine shows the gap.
      await page
        .locator('.app-footer')
        .first()
        .waitFor()
        .catch(() => undefined)
      assert.ok(await visible(page, '.app-footer'), 'the footer stays')
      assert.equal(
        await page
          .locator('.not-found')
          .innerText()
          .then((s) => s.includes(path)),
        true,
      )
    }
    await page.locator('.not-found-home').click()
    await waitForRoute(page, '/home')
    assert.equal(await page.locator('.not-found').count(), 0)
  })
})

test('a new name from the user centre shows at once on the page and in the footer', async (t) => {
  const saved = sql(`SELECT quote(real_name) || '|' || quote(profile) FROM users WHERE username = 'qiantai'`)
  t.after(() => {
    const [name, profile] = saved.split('|')
    sql(`UPDATE users SET real_name = ${name}, profile = ${profile} WHERE username = 'qiantai'`)
  })
  await withPage(t, async (page) => {
    await passwordLogin(page, 'qiantai')
    await waitForRoute(page, '/home')
    await open(page, '/user/info')
    await page.locator('.user-name', { hasText: '陈静怡' }).waitFor()
    await page.locator('.btn-edit-name').click()
    await page.locator('.username-input input').fill('陈静')
    await page.locator('.pub_dialog-ok:visible').click()
    await shown(page, '姓名修改成功')
    await page.locator('.user-name', { hasText: /^陈静$/ }).waitFor()
    await page.locator('.footer-name', { hasText: /^陈静$/ }).waitFor()
    const stored = JSON.parse(await session(page, 'USER_INFO'))
    assert.equal(stored.userInfo.userName, '陈静')
    // A reload reads the session again and keeps the new name.
    await page.reload()
    await page.locator('.footer-name', { hasText: /^陈静$/ }).waitFor()
  })
})
