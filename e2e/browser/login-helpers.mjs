// Helpers of the login and layout tests: the running business server's data folder (its SMS and
// captcha outboxes and its database), the login page's fields and the password login.
import { execFileSync } from 'node:child_process'
import { readFileSync, readdirSync, readlinkSync } from 'node:fs'
import { join } from 'node:path'
import assert from 'node:assert/strict'
import { BUSINESS, PAGE_ORIGIN, login, storeSession, waitForRoute } from './lib.mjs'

export const PASSWORD = 'Torvanel@2026'
export const open = (page, path) => page.goto(`${PAGE_ORIGIN}/index.html#${path}`)
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
// The page lets at most one captcha fetch through every 2 seconds.
export const THROTTLE_MS = 2100

// The running business server's executable and data folder: from the environment when the runner
// names them, else from the command line of the process listening on the business port.
export function businessServer() {
  if (process.env.TORVANEL_BUSINESS_DATA && process.env.TORVANEL_BUSINESS_BINARY) {
    return { binary: process.env.TORVANEL_BUSINESS_BINARY, data: process.env.TORVANEL_BUSINESS_DATA }
  }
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
// Read at each use: a file that starts a server of its own (freshBusiness) changes them.
export const server = {
  get binary() {
    return businessServer().binary
  },
  get data() {
    return businessServer().data
  },
}

export const sql = (query) =>
  execFileSync('sqlite3', [join(server.data, 'business.db'), query], { encoding: 'utf8' }).trim()
// The code on a captcha picture, as a person reads it: the server started with --test-hooks
// writes each captcha's code to its outbox (captchas live in its memory, not in the database).
export function captchaCode(uuid) {
  const lines = readFileSync(join(server.data, 'captcha-outbox.txt'), 'utf8').trim().split('\n')
  return lines.map((l) => l.split('\t')).find((f) => f[0] === uuid)?.[1] ?? ''
}
export function lastSms(mobile) {
  const lines = readFileSync(join(server.data, 'sms-outbox.txt'), 'utf8').trim().split('\n')
  const mine = lines.map((l) => l.split('\t')).filter((f) => f[1] === mobile)
  return mine.at(-1)?.[3]
}
// A notification fades after a few seconds, which a loaded machine can spend before a test reads it:
// from the page's start every one shown is kept in window.__notices.
export const keepNotifications = (page) =>
  page.addInitScript(() => {
    window.__notices = []
    new MutationObserver(() => {
      for (const n of document.querySelectorAll('.el-notification')) {
        if (n.__kept || !n.textContent.trim()) continue
        n.__kept = true
        window.__notices.push(n.innerText)
      }
    }).observe(document, { childList: true, subtree: true })
  })
/** The text of the first notification shown (see keepNotifications) that holds `text`. */
export async function shownNotification(page, text) {
  const found = await page.waitForFunction((t) => window.__notices?.find((n) => n.includes(t)), text)
  return found.jsonValue()
}
export const session = (page, key) => page.evaluate((k) => sessionStorage.getItem(k), key)
export const sessionUuid = async (page) => JSON.parse((await session(page, 'UUID')) ?? '""')
export const field = (page, placeholder) =>
  page.locator(`input[placeholder="${placeholder}"]:visible`).first()
export const message = (page, text) => page.locator('.el-message', { hasText: text }).first()

export async function passwordLogin(page, username, password = PASSWORD, { settle = false } = {}) {
  await open(page, '/login')
  await page.waitForURL(/#\/login$/)
  // Lets the throttle of the page's first captcha fetch run out, so a failure fetches a new one.
  if (settle) await sleep(THROTTLE_MS)
  await field(page, '请输入账号').fill(username)
  await field(page, '请输入密码').fill(password)
  await page.locator('.login-btn').click()
}

export async function menuTreeAnswer(user) {
  const headers = {
    [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
    'Client-Id': 'merchant',
    Platform: 'WEB',
  }
  const res = await fetch(`${BUSINESS}/merchant-api/v1/merchant/menu/list`, { headers })
  return res.json()
}
export const menuTree = async (user) => (await menuTreeAnswer(user)).result

/**
 * One call of the business server's API as `user`, answering the envelope; with `store` (one of the
 * user's storeList) the call works in that institution, else in the login's.
 */
export async function api(user, method, path, body, store) {
  const headers = {
    [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
    'Client-Id': 'merchant',
    Platform: 'WEB',
    'Content-Type': 'application/json',
    ...(store ? { 'Store-Id': String(store.id) } : {}),
  }
  const res = await fetch(`${BUSINESS}${path}`, { method, headers, body: body && JSON.stringify(body) })
  return res.json()
}
export const okAnswer = (answer) => {
  assert.equal(answer.code, 200, answer.message)
  return answer.result
}
/** A call as `user` working in `store` that must succeed; answers its result. */
export async function storeCall(user, store, method, path, body) {
  const answer = await api(user, method, path, body, store)
  assert.equal(answer.code, 200, `${path}: ${answer.message}`)
  return answer.result
}

/** Opens `path` as the logged-in `user` working in the institution `store` (one of its storeList). */
export async function openInStore(page, user, store, path) {
  await page.goto(`${PAGE_ORIGIN}/index.html#/login`)
  // The login page clears a working session when it mounts; store ours after that.
  await page.locator('.login-btn').waitFor()
  await page.waitForFunction(() => sessionStorage.getItem('UUID'))
  await storeSession(page, user)
  await page.evaluate(
    ([s, list]) => {
      sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(s))
      sessionStorage.setItem('MERCHANT_SHOP_LIST', JSON.stringify(list))
    },
    [store, user.storeList],
  )
  await page.goto(`${PAGE_ORIGIN}/index.html#${path}`)
}

/** Opens `path` as the demo administrator, logged in through the API; answers the login. */
export async function adminPage(page, path) {
  const admin = await login('admin')
  await open(page, '/login')
  // The login page clears a working session when it mounts; store ours after that.
  await page.locator('.login-btn').waitFor()
  await page.waitForFunction(() => sessionStorage.getItem('UUID'))
  await storeSession(page, admin)
  await open(page, path)
  await waitForRoute(page, path)
  return admin
}
