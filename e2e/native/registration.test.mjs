// A real login in the real window against the business server, then the registration page: the
// login page refuses a wrong password, asks for the captcha from then on (read from the server's
// captcha outbox, as a person reads the picture), logs the front desk in, and the page of
// /register-m/register shows its list and its 挂号登记 form. The page is driven through WebDriver
// (element clicks and typed keys); its state is read with evaluated scripts.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { startService } from '../services.mjs'
import { Session, buildSetting, forwardingProxy, repo, sleep } from './lib.mjs'

// The business address built into the page; the test's own server listens on a free port, and the
// web view reaches it through a forwarding proxy that sends the built-in address there.
const BUILT_IN = new URL(buildSetting('TORVANEL_BUSINESS_SERVER') ?? 'http://127.0.0.1:19999')
const businessBinary = join(
  resolve(repo, process.env.BUILD_DIR || 'build'),
  'services/business/torvanel-business',
)
// The page throttles captcha fetches and login clicks to one every 2 seconds.
const THROTTLE_MS = 2100

let data
let business
let proxy
before(async () => {
  data = mkdtempSync(join(tmpdir(), 'torvanel-native-business-'))
  const args = ['--listen', '127.0.0.1:0', '--data', data, '--reset', '--test-hooks', '--quiet']
  business = await startService(businessBinary, args, 'business server')
  proxy = await forwardingProxy({ [BUILT_IN.host]: new URL(business.origin).host })
})
after(async () => {
  proxy?.close()
  await business?.stop()
  if (data) rmSync(data, { recursive: true, force: true })
})

// The code on a captcha picture: the server started with --test-hooks writes each code it makes.
function captchaCode(uuid) {
  let text
  try {
    text = readFileSync(join(data, 'captcha-outbox.txt'), 'utf8')
  } catch {
    return ''
  }
  const lines = text.trim().split('\n')
  return lines.map((l) => l.split('\t')).find((f) => f[0] === uuid)?.[1] ?? ''
}

/** The visible element matching `css` (and holding `text`), as a WebDriver element reference. */
async function element(s, css, text = '') {
  await s.waitFor(
    `[...document.querySelectorAll(${JSON.stringify(css)})].some((e) => e.offsetParent && e.textContent.includes(${JSON.stringify(text)}))`,
  )
  return s.exec(
    `return [...document.querySelectorAll(arguments[0])].find((e) => e.offsetParent && e.textContent.includes(arguments[1]))`,
    [css, text],
  )
}
const ref = (el) => Object.values(el)[0]
const click = async (s, css, text) => s.cmd('POST', `/element/${ref(await element(s, css, text))}/click`, {})
// Types `value` into the field, emptied first: WebDriver's own clear leaves a Vue-bound input its
// old value (the framework hears no input event and renders the old model back).
async function type(s, css, value) {
  const el = await element(s, css)
  await s.exec(`arguments[0].value = ''; arguments[0].dispatchEvent(new Event('input', { bubbles: true }))`, [
    el,
  ])
  await s.cmd('POST', `/element/${ref(el)}/value`, { text: value })
}
const inputOf = (placeholder) => `input[placeholder="${placeholder}"]`
const shownMessage = (text) =>
  `[...document.querySelectorAll('.el-message')].some((m) => m.textContent.includes(${JSON.stringify(text)}))`

test('the front desk logs in with the captcha and the registration page shows its form', async (t) => {
  const s = await Session.start({ env: { TORVANEL_TEST_PROXY: proxy.url } })
  t.after(() => s.end())
  await s.waitFor(`document.querySelector('.login-page')`)
  await s.waitFor(`sessionStorage.getItem('UUID')`)
  assert.equal(await s.exec(`return location.origin`), 'app://localhost')
  // Every message the page shows, kept: they fade before a failed wait could read them.
  await s.exec(`window.__shown = []
    new MutationObserver(() => {
      for (const m of document.querySelectorAll('.el-message')) {
        const t = m.textContent.trim()
        if (!t || m.__seen) continue
        m.__seen = true
        window.__shown.push(t)
      }
    }).observe(document.body, { childList: true, subtree: true })`)

  // A wrong password: refused, and the captcha row is shown from now on.
  await sleep(THROTTLE_MS)
  await type(s, inputOf('请输入账号'), 'qiantai')
  await type(s, inputOf('请输入密码'), 'wrong-password')
  await click(s, '.login-btn')
  await s.waitFor(shownMessage('账号或密码错误'))
  await element(s, inputOf('请输入验证码'))

  // A fresh captcha, as a person clicks the picture for one (the page lets one fetch through every
  // 2 seconds); its code is read once its number is in the session.
  await sleep(THROTTLE_MS)
  const before = await s.exec(`return sessionStorage.getItem('UUID')`)
  await click(s, 'img.captcha')
  await s.waitFor(`sessionStorage.getItem('UUID') !== ${JSON.stringify(before)}`)
  await sleep(300)
  const uuid = JSON.parse(await s.exec(`return sessionStorage.getItem('UUID')`))
  let code = ''
  for (let i = 0; i < 50 && !code; i++) {
    code = captchaCode(uuid)
    if (!code) await sleep(100)
  }
  assert.ok(code, `a captcha code for ${uuid}`)
  await type(s, inputOf('请输入密码'), 'Torvanel@2026')
  await type(s, inputOf('请输入验证码'), code)
  await click(s, '.login-btn')
  try {
    await s.waitFor(`location.hash === '#/home'`)
  } catch (e) {
    const seen =
      await s.exec(`return { hash: location.hash, uuid: sessionStorage.getItem('UUID'), shown: window.__shown,
      errors: [...document.querySelectorAll('.el-form-item__error')].map((m) => m.textContent),
      fields: [...document.querySelectorAll('.login-page input')].map((i) => i.placeholder + '=' + i.value) }`)
    throw new Error(`not logged in (captcha ${code} of ${uuid}): ${JSON.stringify(seen)}`, { cause: e })
  }
  const shop = JSON.parse(await s.exec(`return sessionStorage.getItem('MERCHANT_SHOPS')`))
  assert.equal(shop.organizationName, '安康仁心诊所')

  // The registration page, by its route: the list of the day, then the 挂号登记 form.
  await s.exec(`location.hash = '/register-m/register'`)
  await s.waitFor(`document.querySelector('.register-table')`)
  assert.equal(await s.exec(`return location.hash`), '#/register-m/register')
  await click(s, '.register-add')
  await element(s, '.pub_dialog', '挂号登记')
  const form = await s.exec(`const d = [...document.querySelectorAll('.pub_dialog')]
      .find((e) => e.offsetParent && e.textContent.includes('挂号登记'))
    return {
      ok: d.querySelector('.pub_dialog-ok')?.textContent.trim(),
      fields: ['.reg-name', '.reg-idcard', '.reg-department', '.reg-doctor', '.reg-clinic-type', '.reg-fee']
        .filter((c) => d.querySelector(c)),
      insured: !!d.querySelector('.reg-insured-btn'),
    }`)
  assert.deepEqual(form, {
    ok: '确认挂号',
    fields: ['.reg-name', '.reg-idcard', '.reg-department', '.reg-doctor', '.reg-clinic-type', '.reg-fee'],
    insured: true,
  })
  // Typed keys reach the form's fields.
  await type(s, '.reg-name input', '原生测试')
  assert.equal(await s.exec(`return document.querySelector('.reg-name input').value`), '原生测试')
})
