// The page bridge: answers and refusals, events to page listeners, new-window hand-off, and a
// remote frame that must not reach native code.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync } from 'node:fs'
import { createServer as createHttpServer } from 'node:http'
import { createServer as createHttpsServer } from 'node:https'
import { connect } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Session, sleep, countLines, buildSetting } from './lib.mjs'

test('plugin:window|title is answered and a window setter is refused', async (t) => {
  const s = await Session.start()
  t.after(() => s.end())
  assert.deepEqual(await s.invoke('plugin:window|title'), { ok: true, value: 'Torvanel' })
  for (const [cmd, args] of [
    ['plugin:window|set_title', { value: 'changed' }],
    ['plugin:window|set_size', { value: { Logical: { width: 100, height: 100 } } }],
    ['plugin:shell|execute', { program: 'sh', args: ['-c', 'true'] }],
  ]) {
    const r = await s.invoke(cmd, args)
    assert.equal(r.ok, false, `${cmd} must be refused`)
    assert.ok(r.error.length > 0)
  }
  assert.deepEqual(await s.invoke('plugin:window|title'), { ok: true, value: 'Torvanel' })
  assert.deepEqual(await s.invoke('plugin:app|name'), { ok: true, value: 'Torvanel' })
})

test('each new-window request reaches every listener exactly once, with one diagnostic line', async (t) => {
  const s = await Session.start()
  t.after(() => s.end())
  // Two listeners, as two pages' handlers would be.
  const listening = await s.execAsync(`const done = arguments[0];
    const I = window.__WEBFRAME_INTERNALS__;
    window.__got = { a: [], b: [] };
    const listen = (key) => I.invoke('plugin:event|listen', { event: 'home-open-external',
      target: { kind: 'Any' }, handler: I.transformCallback((e) => window.__got[key].push(e.payload)) });
    Promise.all([listen('a'), listen('b')]).then((ids) => done(ids), (e) => done(String(e)))`)
  assert.equal(listening.length, 2)

  // window.open (the create signal) ...
  const opened = await s.exec(`return window.open('https://example.com/e2e-open?x=1') === null`)
  assert.equal(opened, true)
  // ... and target=_blank links (decide-policy), in the page and inside a frame.
  await s.exec(`const a = document.createElement('a');
    a.id = 'e2e-blank'; a.target = '_blank'; a.href = '/e2e-blank-link'; a.textContent = 'blank';
    a.style.cssText = 'position:fixed;left:10px;top:10px;z-index:100000;font-size:30px;background:#fff';
    document.body.appendChild(a);
    const f = document.createElement('iframe');
    f.id = 'e2e-frame';
    f.style.cssText = 'position:fixed;left:10px;top:80px;z-index:100000;width:300px;height:80px';
    f.srcdoc = '<a id="in-frame" target="_blank" href="app://localhost/e2e-frame-link" style="font-size:30px">framed</a>';
    document.body.appendChild(f);`)
  const link = await s.cmd('POST', '/element', { using: 'css selector', value: '#e2e-blank' })
  await s.cmd('POST', `/element/${Object.values(link)[0]}/click`, {})
  const frame = await s.cmd('POST', '/element', { using: 'css selector', value: '#e2e-frame' })
  await s.waitFor(`document.getElementById('e2e-frame').contentDocument?.getElementById('in-frame')`)
  await s.cmd('POST', '/frame', { id: frame })
  const inFrame = await s.cmd('POST', '/element', { using: 'css selector', value: '#in-frame' })
  await s.cmd('POST', `/element/${Object.values(inFrame)[0]}/click`, {})
  await s.cmd('POST', '/frame/parent', {})

  const expected = [
    'https://example.com/e2e-open?x=1',
    'app://localhost/e2e-blank-link',
    'app://localhost/e2e-frame-link',
  ]
  await s.waitFor(`window.__got.a.length >= 3 && window.__got.b.length >= 3`, 60000).catch(() => {})
  await sleep(500)
  const got = await s.exec('return window.__got')
  assert.deepEqual(got.a, expected)
  assert.deepEqual(got.b, expected)
  // No window opened and the page did not navigate.
  assert.equal(await s.exec('return location.origin + location.pathname'), 'app://localhost/index.html')
  const output = await s.end()
  for (const url of expected) assert.equal(countLines(output, `[home-diag] on_new_window url=${url}`), 1, url)
  assert.equal(countLines(output, '[home-diag] emit failed'), 0)
})

// A stand-in for the maker's web site (the one outside origin the policy lets into a frame):
// an HTTPS server with a throw-away certificate, reached through a test proxy that only the
// test executable is told about.
async function remoteSite(host) {
  const dir = mkdtempSync(join(tmpdir(), 'torvanel-remote-'))
  const key = join(dir, 'key.pem')
  const cert = join(dir, 'cert.pem')
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'rsa:2048',
      '-nodes',
      '-keyout',
      key,
      '-out',
      cert,
      '-days',
      '1',
      '-subj',
      `/CN=${host}`,
      '-addext',
      `subjectAltName=DNS:${host}`,
    ],
    { stdio: 'ignore' },
  )
  const frame = `<!doctype html><html><body>remote<script>
    const cb = Number(new URL(location.href).searchParams.get('cb'));
    const msg = JSON.stringify({ cmd: 'plugin:window|title', callback: cb, error: cb, payload: {} });
    const seen = [];
    try { document.dispatchEvent(new CustomEvent('webframe:ipc', { detail: msg })); seen.push('event'); } catch (e) {}
    try { window.webkit.messageHandlers.webframe.postMessage(msg); seen.push('handler'); } catch (e) { seen.push('no-handler'); }
    try { parent.document.title; seen.push('same-origin'); } catch (e) { seen.push('cross-origin'); }
    const I = window.__WEBFRAME_INTERNALS__;
    const report = (invoke) => parent.postMessage({ seen, invoke }, '*');
    if (I) I.invoke('plugin:window|title', {}).then(() => report('answered'), () => report('refused'));
    else report('absent');
  </script></body></html>`
  const https = createHttpsServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' })
    res.end(frame)
  })
  await new Promise((r) => https.listen(0, '127.0.0.1', r))
  const proxy = createHttpServer((req, res) => {
    res.writeHead(502)
    res.end()
  })
  proxy.on('connect', (req, socket) => {
    if (!req.url.startsWith(`${host}:`)) {
      socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n')
      return
    }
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
      proxy.close()
      https.close()
      proxy.closeAllConnections?.()
      https.closeAllConnections?.()
    },
  }
}

test('a remote page in a frame cannot call the bridge', async (t) => {
  const host = buildSetting('TORVANEL_MAKER_SITE_HOST')
  assert.ok(host, 'TORVANEL_MAKER_SITE_HOST is set')
  const site = await remoteSite(host)
  t.after(() => site.close())
  const s = await Session.start({ env: site.env })
  t.after(() => s.end())

  const r = await s.execAsync(
    `const [host, done] = arguments;
    const I = window.__WEBFRAME_INTERNALS__;
    window.__hits = 0;
    const cb = I.transformCallback(() => window.__hits++);
    window.addEventListener('message', (e) => {
      if (e.origin !== 'https://' + host) return;
      setTimeout(() => {
        const remoteHits = window.__hits;
        // The same message from the page itself is answered: the callback id was live.
        I.postMessage(JSON.stringify({ cmd: 'plugin:window|title', callback: cb, error: cb, payload: {} }));
        setTimeout(() => done({ report: e.data, remoteHits, localHits: window.__hits - remoteHits }), 1000);
      }, 1000);
    });
    const f = document.createElement('iframe');
    f.src = 'https://' + host + '/frame.html?cb=' + cb;
    document.body.appendChild(f);
    setTimeout(() => done({ timeout: true }), 100000);`,
    [host],
  )
  assert.notEqual(r.timeout, true, 'the remote frame loaded and reported')
  assert.ok(r.report.seen.includes('cross-origin'), JSON.stringify(r.report))
  assert.ok(r.report.seen.includes('no-handler'), JSON.stringify(r.report))
  assert.notEqual(r.report.invoke, 'answered')
  assert.equal(r.remoteHits, 0, 'no answer reached the page for the frame')
  assert.equal(r.localHits, 1)
})

test('an outside page shown in the window itself is refused, not left waiting', async (t) => {
  const host = buildSetting('TORVANEL_MAKER_SITE_HOST')
  const site = await remoteSite(host)
  t.after(() => site.close())
  const s = await Session.start({ env: site.env })
  t.after(() => s.end())
  await s.cmd('POST', '/url', { url: `https://${host}/top.html` })
  await s.waitFor(`location.origin === 'https://${host}'`)
  const r = await s.execAsync(`const done = arguments[0];
    const I = window.__WEBFRAME_INTERNALS__;
    if (!I) return done({ internals: false });
    const timer = setTimeout(() => done({ internals: true, settled: false }), 100000);
    I.invoke('plugin:window|title', {}).then(
      (value) => { clearTimeout(timer); done({ internals: true, settled: true, ok: true, value }) },
      (e) => { clearTimeout(timer); done({ internals: true, settled: true, ok: false, error: String(e) }) })`)
  assert.equal(r.internals, true)
  assert.equal(r.settled, true, 'the call was answered')
  assert.equal(r.ok, false, JSON.stringify(r))
})
