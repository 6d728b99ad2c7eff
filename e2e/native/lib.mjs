// Helpers for the native end-to-end tests: WebKitWebDriver sessions on the real window, the
// bridge through the page's internal bridge object, X11 queries, and plain process runs.
import { spawn, execFile } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync } from 'node:fs'
import { createServer as createHttpServer, request as httpRequest } from 'node:http'
import { connect, createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'

export { buildSetting } from '../settings.mjs'

const execFileP = promisify(execFile)
export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..')
const buildDir = resolve(repo, process.env.BUILD_DIR || 'build')
export const automationBinary = join(buildDir, 'src/torvanel-automation')
export const productBinary = join(buildDir, 'src/torvanel')
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer()
    srv.on('error', rej)
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => res(port))
    })
  })
}

/**
 * A forwarding proxy for the web view (TORVANEL_TEST_PROXY): requests for a host:port named in
 * `routes` go to the address it maps to, others where they were sent. Plain requests arrive in
 * absolute form, WebSocket and TLS as CONNECT tunnels. Resolves with its URL and `close()`.
 */
export async function forwardingProxy(routes) {
  const target = (hostPort) => (routes[hostPort] ?? hostPort).split(':')
  const proxy = createHttpServer((req, res) => {
    const url = new URL(req.url)
    const [host, port] = target(url.host)
    const upstream = httpRequest(
      { host, port, method: req.method, path: url.pathname + url.search, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers)
        answer.pipe(res)
      },
    )
    upstream.on('error', () => res.destroy())
    req.pipe(upstream)
  })
  proxy.on('connect', (req, socket, head) => {
    const [host, port] = target(req.url)
    const upstream = connect(Number(port), host, () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n')
      upstream.write(head)
      upstream.pipe(socket)
      socket.pipe(upstream)
    })
    upstream.on('error', () => socket.destroy())
    socket.on('error', () => upstream.destroy())
  })
  await new Promise((r) => proxy.listen(0, '127.0.0.1', r))
  return {
    url: `http://127.0.0.1:${proxy.address().port}`,
    close: () => {
      proxy.closeAllConnections()
      proxy.close()
    },
  }
}

// A fresh profile: XDG data and cache folders of our own, so tests never touch the user's.
export function freshProfile() {
  const root = mkdtempSync(join(tmpdir(), 'torvanel-e2e-'))
  return { root, XDG_DATA_HOME: join(root, 'data'), XDG_CACHE_HOME: join(root, 'cache') }
}

// Output of a child process, collected as it arrives.
function collect(child) {
  const out = { text: '' }
  child.stdout.on('data', (d) => (out.text += d))
  child.stderr.on('data', (d) => (out.text += d))
  return out
}

// The limits here guard against a hang; a loaded machine may be slow, never wrong.
export const HANG_MS = 120_000
const REQUEST_TIMEOUT = HANG_MS + 30_000

function childrenOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
      readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number),
    )
  } catch {
    return []
  }
}

// One WebKitWebDriver and one session on the application; the application's standard error
// arrives through the driver's.
export class Session {
  static async start({
    profile = freshProfile(),
    env = {},
    binary = automationBinary,
    createTimeout = HANG_MS,
  } = {}) {
    const port = await freePort()
    const driver = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], {
      env: {
        ...process.env,
        XDG_DATA_HOME: profile.XDG_DATA_HOME,
        XDG_CACHE_HOME: profile.XDG_CACHE_HOME,
        ...env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    const s = new Session(`http://127.0.0.1:${port}`, driver, collect(driver), profile)
    for (let i = 0; ; i++) {
      try {
        await s.request('GET', '/status', undefined, 1000)
        break
      } catch (e) {
        if (i > 100 || driver.exitCode !== null || driver.signalCode !== null) {
          driver.kill()
          throw new Error(`WebKitWebDriver did not start: ${e}\n${s.output.text}`, { cause: e })
        }
        await sleep(100)
      }
    }
    let created
    try {
      created = await s.request(
        'POST',
        '/session',
        {
          capabilities: {
            // Asynchronous scripts bound their own waits; the driver's 30 s default would cut them.
            alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] }, timeouts: { script: HANG_MS } },
          },
        },
        createTimeout,
      )
    } catch (e) {
      await s.end()
      throw e
    }
    s.id = created.sessionId
    await s.waitFor('document.readyState === "complete"')
    return s
  }

  constructor(base, driver, output, profile) {
    this.base = base
    this.driver = driver
    this.output = output
    this.profile = profile
  }

  // Every WebDriver request has a timeout: a hung web view must fail the test, not the run.
  async request(method, path, body, timeout = REQUEST_TIMEOUT) {
    const res = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    })
    const json = await res.json()
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`)
    return json.value
  }

  cmd(method, path, body) {
    return this.request(method, `/session/${this.id}${path}`, body)
  }

  exec(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args })
  }

  // `script` gets its arguments and, last, the done callback.
  execAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args })
  }

  async waitFor(expression, timeout = HANG_MS) {
    const end = Date.now() + timeout
    for (;;) {
      let ok
      try {
        ok = await this.exec(`return !!(${expression})`)
      } catch {
        ok = false
      }
      if (ok) return
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`)
      await sleep(100)
    }
  }

  // Calls a command through the page's internal bridge object: {ok, value} or {ok: false, error}.
  invoke(command, args = {}) {
    return this.execAsync(
      `const [cmd, args, done] = arguments;
       window.__WEBFRAME_INTERNALS__.invoke(cmd, args).then(
         (value) => done({ ok: true, value }),
         (e) => done({ ok: false, error: String(e && e.message ? e.message : e) }))`,
      [command, args],
    )
  }

  // Ends the session (the window closes) and the driver; resolves with the output seen.
  async end() {
    try {
      if (this.id) await this.request('DELETE', `/session/${this.id}`)
    } finally {
      this.id = undefined
      // The application the driver started goes with it.
      const children = childrenOf(this.driver.pid)
      await new Promise((res) => {
        if (this.driver.exitCode !== null || this.driver.signalCode !== null) return res()
        this.driver.once('exit', res)
        this.driver.kill('SIGTERM')
      })
      for (const pid of children) {
        try {
          process.kill(pid, 'SIGKILL')
        } catch {
          // already gone
        }
      }
    }
    return this.output.text
  }
}

// Runs an executable directly (no driver) with a fresh profile; resolves on exit.
export function launch(binary, args = [], env = {}) {
  const profile = freshProfile()
  const child = spawn(binary, args, {
    env: {
      ...process.env,
      XDG_DATA_HOME: profile.XDG_DATA_HOME,
      XDG_CACHE_HOME: profile.XDG_CACHE_HOME,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const stderr = { text: '' }
  child.stderr.on('data', (d) => (stderr.text += d))
  child.stdout.resume()
  const exited = new Promise((res) => child.on('exit', (code, signal) => res({ code, signal })))
  return { child, stderr, exited }
}

export async function x11(...args) {
  const { stdout } = await execFileP(args[0], args.slice(1), { timeout: 15000 })
  return stdout.trim()
}

// X window ids whose name is exactly `name`, of one process (xdotool matches names as regexes).
export async function windowsNamed(name, pid) {
  try {
    const extra = pid ? ['--pid', String(pid)] : []
    return (await x11('xdotool', 'search', '--onlyvisible', ...extra, '--name', `^${name}$`))
      .split('\n')
      .filter(Boolean)
  } catch {
    return []
  }
}

export async function waitForWindow(name, pid, timeout = HANG_MS) {
  const end = Date.now() + timeout
  for (;;) {
    const ids = await windowsNamed(name, pid)
    if (ids.length) return ids[0]
    if (Date.now() > end) throw new Error(`no window named ${name}`)
    await sleep(200)
  }
}

// Closes a window the way a user does: the window manager's close key.
export async function closeWithKeyboard(id) {
  await x11('xdotool', 'windowactivate', '--sync', id)
  await x11('xdotool', 'key', '--clearmodifiers', 'alt+F4')
}

export function countLines(text, line) {
  return text.split('\n').filter((l) => l === line).length
}
