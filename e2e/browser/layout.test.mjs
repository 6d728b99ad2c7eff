// The layout and the session guards against the real business server: the first-login prompt and
// the password change, menus in both layouts, logout, and the idle lock with its unlock.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, waitForRoute, withPage, shown } from './lib.mjs'
import {
  PASSWORD,
  captchaCode,
  sql,
  menuTree,
  menuTreeAnswer,
  passwordLogin,
  session,
  sleep,
} from './login-helpers.mjs'

test('first login with the initial password: the prompt, the change, and back to the login page', async (t) => {
  // Later tests may log in as this demo user: put its initial password back afterwards.
  const saved = sql(
    `SELECT quote(password_hash) || ', ' || quote(pwd_reset_time) FROM users WHERE username = 'zhouyt'`,
  )
  t.after(() => {
    const [hash, reset] = saved.split(', ')
    sql(`UPDATE users SET password_hash = ${hash}, pwd_reset_time = ${reset} WHERE username = 'zhouyt'`)
  })
  await withPage(t, async (page) => {
    await passwordLogin(page, 'zhouyt', 'Ankang#123')
    await waitForRoute(page, '/home')
    await shown(page, '您的密码为初始密码，请尽快修改密码')
    const dialog = page.locator('.el-dialog', { hasText: '修改密码' })
    await dialog.waitFor()

    await dialog.locator('.pwd-old input').fill('Ankang#123')
    await dialog.locator('.pwd-new input').fill('Ankang#456')
    await dialog.locator('.pwd-confirm input').fill('Ankang#789')
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '两次输入的新密码不一致！')
    await dialog.locator('.pwd-confirm input').fill('Ankang#456')
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '密码修改成功，请重新登录')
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
  const user = await login('sunhm')
  const tree = await menuTree(user)
  const withKids = tree.find((n) => n.children?.length && n.children.some((c) => c.children?.length))
  assert.ok(withKids, 'the demo menu has a three-level branch')
  let leaf = withKids
  while (leaf.children?.length) leaf = leaf.children[0]
  const norm = (p) => '/' + p.replace(/^\//, '').replace(/\/$/, '')

  await withPage(t, async (page) => {
    await passwordLogin(page, 'sunhm')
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
    await passwordLogin(page, 'lixm')
    // The page's own timers stand still under the installed clock; wait on the URL instead.
    await page.waitForURL(/#\/home$/)
    await page.clock.fastForward('29:00')
    // Input restarts the idle period. A real mouse move reaches the page only with a later frame,
    // after the clock may have jumped, so the event is dispatched where the page listens.
    await page.evaluate(() => document.dispatchEvent(new MouseEvent('mousemove')))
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
    await shown(page, '解锁成功')
    await page.locator('.lock-screen').waitFor({ state: 'detached' })
    assert.equal(await session(page, 'LOCK_SCREEN_LOCKED'), null)
  })
})
