// Shared pieces of the browser tests: Debian's Chromium through playwright-core, a fresh profile
// per test, bounded waits, a screenshot when a test fails, and a real login on the business server.
import { mkdtemp, mkdir, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'
import CryptoJS from 'crypto-js'

export const PAGE_ORIGIN = process.env.TORVANEL_PAGE_ORIGIN ?? 'http://127.0.0.1:19080'
export const BUSINESS = process.env.TORVANEL_BUSINESS_ORIGIN ?? 'http://127.0.0.1:19999'
export const WAIT_MS = 10_000
const ARTIFACTS = new URL('./artifacts/', import.meta.url).pathname

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

/**
 * Runs `body` with a page of a new browser whose profile lives only for this test. Policy
 * violations and page errors are collected in `problems`; on failure a screenshot is saved.
 */
export async function withPage(t, body) {
  const profile = await mkdtemp(join(tmpdir(), 'torvanel-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: FLAGS,
    viewport: { width: 1440, height: 900 },
    timeout: WAIT_MS * 3,
  })
  const page = context.pages()[0] ?? (await context.newPage())
  page.setDefaultTimeout(WAIT_MS)
  page.setDefaultNavigationTimeout(WAIT_MS)
  const problems = []
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) problems.push(m.text())
  })
  page.on('pageerror', (e) => problems.push(String(e)))
  try {
    await body(page, problems)
  } catch (e) {
    await mkdir(ARTIFACTS, { recursive: true })
    const name = t.fullName.replace(/[^\w\u4e00-\u9fff-]+/g, '_').slice(0, 120)
    await page.screenshot({ path: join(ARTIFACTS, `${name}.png`) }).catch(() => undefined)
    throw e
  } finally {
    await context.close().catch(() => undefined)
    await rm(profile, { recursive: true, force: true })
  }
}

/** The hash route the page shows now, e.g. "/login". */
export const currentRoute = (page) => page.evaluate(() => location.hash.replace(/^#/, '') || '/')

/** Waits until the route settles on `path` (redirects run asynchronously). */
export async function waitForRoute(page, path) {
  await page.waitForFunction((p) => location.hash.replace(/^#/, '') === p, path, { timeout: WAIT_MS })
}

/** Logs in as a demo user through the business server's own API, as the login page does. */
export async function login(username = 'admin', password = 'Torvanel@2026') {
  const headers = { 'Client-Id': 'merchant', Platform: 'WEB', 'Content-Type': 'application/json' }
  const captcha = await (await fetch(`${BUSINESS}/auth-api/v1/auth/captcha/easy`, { headers })).json()
  const uuid = captcha.result.uuid
  const encrypted = CryptoJS.AES.encrypt(CryptoJS.enc.Utf8.parse(password), CryptoJS.enc.Utf8.parse(uuid), {
    mode: CryptoJS.mode.ECB,
    padding: CryptoJS.pad.Pkcs7,
  }).toString()
  const res = await fetch(`${BUSINESS}/auth-api/v1/auth/login`, {
    method: 'POST',
    headers,
    body: JSON.stringify({ username, password: encrypted, code: '', uuid }),
  })
  const body = await res.json()
  if (body.code !== 200) throw new Error(`login failed: ${body.code} ${body.message}`)
  return body.result
}

/** Puts a login into the page's session storage the way the login page stores it. */
export async function storeSession(page, user) {
  await page.evaluate((u) => {
    sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify(u.token))
    sessionStorage.setItem('USER_INFO', JSON.stringify(u))
    if (u.storeList?.length) sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(u.storeList[0]))
  }, user)
}
