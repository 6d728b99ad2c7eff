// Shared pieces of the browser tests: Debian's Chromium through playwright-core, a fresh profile
// per test, bounded waits, a screenshot when a test fails, and a real login on the business server.
//
// The runner gives each worker its own servers on free ports and names them in the environment.
// The built page keeps the addresses of config/.env; the browser is told to resolve each of those
// host:port pairs to the worker's server instead, so the page, its policy and its texts stay as built.
import { mkdtemp, mkdir, rm } from 'node:fs/promises'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { chromium } from 'playwright-core'
import CryptoJS from 'crypto-js'
import { buildSetting } from '../settings.mjs'
import { startService } from '../services.mjs'

export const PAGE_ORIGIN = process.env.TORVANEL_PAGE_ORIGIN ?? 'http://127.0.0.1:19080'
// Changes when the file asks for a server of its own (freshBusiness).
export let BUSINESS = process.env.TORVANEL_BUSINESS_ORIGIN ?? 'http://127.0.0.1:19999'
// Every wait is bounded by this: a guard against a hang, generous for a loaded machine.
export const WAIT_MS = 60_000
const ARTIFACTS = process.env.TORVANEL_ARTIFACTS ?? new URL('./artifacts/', import.meta.url).pathname
const BUILD = resolve(new URL('../..', import.meta.url).pathname, process.env.BUILD_DIR ?? 'build')

const hostPort = (url) => new URL(url).host
// Built-in address (host:port) -> the address of this worker's server.
const routes = new Map()

/** Sends the page's requests for the built-in `builtIn` address to `actual` (both URLs). */
export function routeService(builtIn, actual) {
  if (hostPort(builtIn) === hostPort(actual)) routes.delete(hostPort(builtIn))
  else routes.set(hostPort(builtIn), hostPort(actual))
}
routeService(buildSetting('TORVANEL_BUSINESS_SERVER'), BUSINESS)
if (process.env.TORVANEL_MAP_ORIGIN)
  routeService(buildSetting('TORVANEL_MAP_SCRIPT_HOST'), process.env.TORVANEL_MAP_ORIGIN)
// This worker's editor SDK stand-in; a file that stops it (stopEditorSdk) starts it again.
if (process.env.TORVANEL_EDITOR_ORIGIN)
  routeService(buildSetting('TORVANEL_EDITOR_HOST'), process.env.TORVANEL_EDITOR_ORIGIN)
// This worker's DRG view stand-in (its fault switch is POST /__control from outside a page); it is
// shared by the worker's files, so a file that switches a fault on switches it off again.
export const DRG_VIEW = process.env.TORVANEL_DRG_ORIGIN ?? 'http://127.0.0.1:18888'
routeService(buildSetting('TORVANEL_DRG_VIEW_URL'), DRG_VIEW)

/**
 * Switches the DRG view stand-in's fault on ({httpStatus}, {code, message}, {unreadable: true},
 * each with an optional fromPage and delayMs) or, with null, off.
 */
export async function drgViewFault(fault) {
  const res = await fetch(`${DRG_VIEW}/__control`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ fault }),
  })
  const answer = await res.json()
  if (answer.code !== 200) throw new Error(`DRG view fault switch refused: ${answer.message}`)
}

// The page's built-in settlement assistant (its HTTP base and its WebSocket share host and port).
const ASSISTANT_BUILT_IN = 'http://127.0.0.1:18889'
let assistantPort

/**
 * The loopback address the settlement assistant of this test file listens on (assistant.mjs starts
 * it there, a restart on the same port). The page is routed to it from the first browser on, even
 * while no assistant runs, so it never reaches an assistant of another file on the built-in port.
 */
export async function assistantAddress() {
  assistantPort ??= await new Promise((ok, fail) => {
    const probe = createServer()
    probe.once('error', fail)
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address()
      probe.close(() => ok(port))
    })
  })
  const address = `http://127.0.0.1:${assistantPort}`
  routeService(ASSISTANT_BUILT_IN, address)
  return address
}

/**
 * Gives this test file a business server of its own on fresh demo data, for a file whose checks
 * need a database no other file has written to. BUSINESS, the page's route and the data folder the
 * helpers read follow it; resolves with a function that stops it and removes its data.
 */
export async function freshBusiness() {
  const data = await mkdtemp(join(tmpdir(), 'torvanel-business-'))
  const binary = process.env.TORVANEL_BUSINESS_BINARY ?? join(BUILD, 'services/business/torvanel-business')
  const args = ['--listen', '127.0.0.1:0', '--data', data, '--reset', '--test-hooks', '--quiet']
  const server = await startService(binary, [...args, '--allow-origin', PAGE_ORIGIN], 'business server')
  const before = { origin: BUSINESS, data: process.env.TORVANEL_BUSINESS_DATA }
  BUSINESS = server.origin
  process.env.TORVANEL_BUSINESS_DATA = data
  routeService(buildSetting('TORVANEL_BUSINESS_SERVER'), BUSINESS)
  return async () => {
    await server.stop()
    BUSINESS = before.origin
    if (before.data === undefined) delete process.env.TORVANEL_BUSINESS_DATA
    else process.env.TORVANEL_BUSINESS_DATA = before.data
    routeService(buildSetting('TORVANEL_BUSINESS_SERVER'), BUSINESS)
    await rm(data, { recursive: true, force: true })
  }
}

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

// Chromium maps host:port patterns before it resolves, IP literals included, for fetch and
// WebSocket alike.
function resolverRules() {
  if (!routes.size) return []
  const rules = [...routes].map(([from, to]) => `MAP ${from} ${to}`)
  return [`--host-resolver-rules=${rules.join(', ')}`]
}

/**
 * Runs `body` with a page of a new browser whose profile lives only for this test. Policy
 * violations and page errors are collected in `problems`; on failure a screenshot is saved.
 */
export async function withPage(t, body) {
  const profile = await mkdtemp(join(tmpdir(), 'torvanel-chromium-'))
  await assistantAddress()
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...FLAGS, ...resolverRules()],
    viewport: { width: 1440, height: 900 },
    timeout: WAIT_MS * 3,
  })
  await context.addInitScript(recordMessages)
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
let residents = 0
/**
 * A resident ID number of 18 digits, born on `birthday` ("YYYYMMDD"), new to this test process: the
 * registration dialogs ask every patient's number, and so does the server.
 */
export function residentId(birthday = '19900307') {
  const serial = (process.pid * 7 + residents++) % 1000
  return `110101${birthday}${String(serial).padStart(3, '0')}${residents % 10}`
}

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

/**
 * Types a date (or date and time) into an Element Plus picker and confirms it with Enter, as a
 * user does once the panel is open. The picker reads typed text through its panel, which mounts
 * on a timer after the focus; Chromium runs queued input before timers, so on a busy machine an
 * Enter sent straight after the text reaches the picker before the panel exists and the text is
 * never taken. Waiting for the panel, then for it to close, makes the Enter count every time.
 */
export async function typeDate(input, text, end = null) {
  const panel = input.page().locator('.el-picker__popper').filter({ visible: true })
  await input.click()
  await panel.first().waitFor()
  await input.fill(text)
  if (end) await end.input.fill(end.text)
  await (end?.input ?? input).press('Enter')
  await panel.first().waitFor({ state: 'hidden' })
}

/** Types both ends of a date-range picker and confirms them, as `typeDate` does one date. */
export const typeRange = (start, from, end, to) => typeDate(start, from, { input: end, text: to })

// A message fades after three seconds, which a busy machine can spend before a test looks: from
// the page's start every message shown is recorded, and `shown` reads the record.
function recordMessages() {
  window.__messages = []
  new MutationObserver(() => {
    for (const m of document.querySelectorAll('.el-message')) {
      const text = m.textContent.trim()
      if (m.__recorded || !text) continue
      m.__recorded = true
      window.__messages.push({ text, taken: false })
    }
  }).observe(document, { childList: true, subtree: true, characterData: true })
}

/**
 * Waits until a message holding `text` (a string or a RegExp) has been shown since the page
 * started, and takes it, so that the next wait for the same text needs a message of its own.
 */
export async function shown(page, text) {
  const wanted = text instanceof RegExp ? { source: text.source, flags: text.flags } : { plain: text }
  await page.waitForFunction(
    (w) => {
      const matches =
        w.plain === undefined ? (t) => new RegExp(w.source, w.flags).test(t) : (t) => t.includes(w.plain)
      const found = (window.__messages ?? []).find((m) => !m.taken && matches(m.text))
      if (found) found.taken = true
      return Boolean(found)
    },
    wanted,
    { timeout: WAIT_MS },
  )
}

/**
 * Chooses `text` in the select `select` (a selector or a locator), in the dropdown that opened, and
 * waits for it to close (an earlier one may still be fading).
 */
export async function choose(page, select, text) {
  const field = typeof select === 'string' ? page.locator(select) : select
  await field.locator('.el-select__wrapper').first().click()
  await page
    .locator('.el-select__popper[aria-hidden="false"] .el-select-dropdown__item', { hasText: text })
    .first()
    .click()
  await page
    .locator('.el-select__popper[aria-hidden="false"]')
    .waitFor({ state: 'detached' })
    .catch(() => undefined)
}

/** Waits until the input shows `value` (Vue sets the property, not the attribute). */
export const shows = (input, value) =>
  input.evaluate(
    (el, v) =>
      new Promise((res) => {
        const check = () => (el.value === v ? res(true) : setTimeout(check, 50))
        check()
      }),
    value,
  )

/**
 * Records every console line of the page from its first script on, each argument written out in
 * full (nested objects and their headers included, cycles cut), so a test can look for what a
 * line carries beyond its preview text. Call before the page loads; read with consoleLines(page).
 */
export async function recordConsole(page) {
  await page.addInitScript(() => {
    const lines = []
    window.__consoleLines = lines
    const deep = (value) => {
      const seen = new WeakSet()
      try {
        return JSON.stringify(value, (_, v) => {
          if (v instanceof Error) return { ...v, message: v.message, stack: v.stack }
          if (v && typeof v === 'object') {
            if (seen.has(v)) return '[cycle]'
            seen.add(v)
          }
          return typeof v === 'function' ? String(v) : v
        })
      } catch {
        return String(value)
      }
    }
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      const original = console[level].bind(console)
      console[level] = (...args) => {
        lines.push(`${level}: ${args.map(deep).join(' ')}`)
        original(...args)
      }
    }
  })
}

/** The console lines recorded since the page loaded (recordConsole). */
export const consoleLines = (page) => page.evaluate(() => window.__consoleLines ?? [])
