// The home page in the real window: a window.open in its framed site is refused natively, asked
// about in the page, and opened with the system's handler only on "确定跳转".
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { createServer as createHttpServer } from 'node:http'
import { createServer as createHttpsServer } from 'node:https'
import { connect } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Session, buildSetting, freshProfile, sleep } from './lib.mjs'

// The maker's site as the frame loads it: an HTTPS server with a throw-away certificate behind a
// proxy that only the test executable uses.
async function makerSite(host) {
  const dir = mkdtempSync(join(tmpdir(), 'torvanel-home-'))
  const key = join(dir, 'key.pem')
  const cert = join(dir, 'cert.pem')
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1'].concat([
      '-subj',
      `/CN=${host}`,
      '-addext',
      `subjectAltName=DNS:${host}`,
    ]),
    { stdio: 'ignore' },
  )
  const https = createHttpsServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' })
    res.end('<!doctype html><html><body><p id="site">maker site</p></body></html>')
  })
  await new Promise((r) => https.listen(0, '127.0.0.1', r))
  const proxy = createHttpServer((req, res) => {
    res.writeHead(502)
    res.end()
  })
  proxy.on('connect', (req, socket) => {
    if (!req.url.startsWith(`${host}:`)) return void socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n')
    const upstream = connect(https.address().port, '127.0.0.1', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n')
      upstream.pipe(socket)
      socket.pipe(upstream)
    })
    upstream.on('error', () => socket.destroy())
    socket.on('error', () => upstream.destroy())
  })
  await new Promise((r) => proxy.listen(0, '127.0.0.1', r))
  return {
    env: {
      TORVANEL_TEST_PROXY: `http://127.0.0.1:${proxy.address().port}`,
      TORVANEL_TEST_CERT: cert,
      TORVANEL_TEST_CERT_HOST: host,
    },
    close: () => {
      proxy.closeAllConnections?.()
      https.closeAllConnections?.()
      proxy.close()
      https.close()
    },
  }
}

// A system handler for https links of the test profile only: it writes each URL it is given.
function recordingHandler(profile) {
  const log = join(profile.root, 'opened.txt')
  const apps = join(profile.XDG_DATA_HOME, 'applications')
  const config = join(profile.root, 'config')
  mkdirSync(apps, { recursive: true })
  mkdirSync(config, { recursive: true })
  const script = join(profile.root, 'record.sh')
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 })
  writeFileSync(
    join(apps, 'torvanel-e2e-opener.desktop'),
    `[Desktop Entry]\nType=Application\nName=e2e opener\nExec=${script} %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n`,
  )
  const list = '[Default Applications]\nx-scheme-handler/https=torvanel-e2e-opener.desktop\n'
  writeFileSync(join(config, 'mimeapps.list'), list)
  writeFileSync(join(apps, 'mimeapps.list'), list)
  return {
    env: { XDG_CONFIG_HOME: config, XDG_DATA_DIRS: `${profile.XDG_DATA_HOME}:/usr/share` },
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n').filter(Boolean) : []),
  }
}

test('a window.open in the home frame asks under "联系客服" and opens only on confirm', async (t) => {
  const host = buildSetting('TORVANEL_MAKER_SITE_HOST')
  assert.ok(host, 'TORVANEL_MAKER_SITE_HOST is set')
  const site = await makerSite(host)
  t.after(() => site.close())
  const profile = freshProfile()
  const handler = recordingHandler(profile)
  const s = await Session.start({ profile, env: { ...site.env, ...handler.env } })
  t.after(() => s.end())

  // The first navigation ends on the login page (no token yet); a hash set before it has settled
  // would be overtaken by its redirect.
  await s.waitFor(`document.querySelector('.login-page')`)
  // A logged-in session (no server is needed for the home page itself), then the home page.
  await s.exec(`sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('e2e-token'));
    sessionStorage.setItem('PWD_RESET_TIME', JSON.stringify('2026-01-01 00:00:00'));
    sessionStorage.setItem('USER_INFO', JSON.stringify({ token: 'e2e-token', tokenName: 'Authorization',
      tokenPrefix: 'Bearer', userId: 1, merchantId: 1, userName: 'e2e' }));
    location.hash = '/home'`)
  // The layout's chunks load lazily; on a busy machine that takes a while.
  await s.waitFor(`document.querySelector('iframe.home-frame')`)
  const frame = await s.cmd('POST', '/element', { using: 'css selector', value: 'iframe.home-frame' })
  // The listener is registered once the page is mounted; give its answer a moment.
  await sleep(500)

  const openFromFrame = async (url) => {
    await s.cmd('POST', '/frame', { id: frame })
    await s.waitFor(`document.getElementById('site')`)
    assert.equal(await s.exec(`return window.open(arguments[0]) === null`, [url]), true)
    await s.cmd('POST', '/frame/parent', {})
  }
  const box = `document.querySelector('.el-message-box')`
  const answer = async (buttonText) => {
    await s.waitFor(`${box} && ${box}.innerText.includes('即将跳转到微信客服页面')`)
    assert.match(await s.exec(`return ${box}.innerText`), /联系客服/)
    await s.exec(
      `[...document.querySelectorAll('.el-message-box button')].find((b) => b.innerText.trim() === arguments[0]).click()`,
      [buttonText],
    )
    await s.waitFor(
      `!document.querySelector('.el-message-box') || !document.querySelector('.el-message-box').offsetParent`,
    )
  }

  await openFromFrame('https://kf.example.test/cancelled')
  await answer('取消')
  await sleep(1000)
  assert.deepEqual(handler.opened(), [])

  await openFromFrame('https://kf.example.test/chat?id=7')
  await answer('确定跳转')
  for (let i = 0; i < 50 && handler.opened().length === 0; i++) await sleep(100)
  assert.deepEqual(handler.opened(), ['https://kf.example.test/chat?id=7'])
  // One box per request: none is left waiting.
  assert.equal(await s.exec(`return document.querySelectorAll('.el-message-box').length <= 1`), true)

  // Away from the home page nothing answers the hand-off.
  await s.exec(`location.hash = '/user/setting'`)
  await s.waitFor(`!document.querySelector('iframe.home-frame')`)
  assert.equal(await s.exec(`return window.open('https://kf.example.test/elsewhere') === null`), true)
  await sleep(1000)
  assert.equal(
    await s.exec(
      `return !!document.querySelector('.el-message-box') && !!document.querySelector('.el-message-box').offsetParent`,
    ),
    false,
  )
  assert.deepEqual(handler.opened(), ['https://kf.example.test/chat?id=7'])
})
