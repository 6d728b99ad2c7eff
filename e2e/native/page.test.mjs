// The page under the application scheme and its content-security policy, in the real web view.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session } from './lib.mjs'

let s
before(async () => {
  s = await Session.start()
})
after(async () => {
  await s?.end()
})

test('the page and its assets are served and the module runs', async () => {
  const page = await s.exec(`return {
    href: location.href, origin: location.origin, title: document.title,
    scripts: [...document.scripts].map((e) => e.src).filter(Boolean)}`)
  assert.ok(page.href.startsWith('app://localhost/index.html'), page.href)
  assert.equal(page.origin, 'app://localhost')
  assert.equal(page.title, 'Torvanel——让工作更高效！')
  // The module removes the splash on the next frame after mounting.
  await s.waitFor(`!document.getElementById('app-loading')`)
  const assets = await s.execAsync(`const done = arguments[0];
    Promise.all(['/vendor/tempchart.all.css', '/favicon.ico', '/no/such/module.js'].map(async (p) => {
      const r = await fetch(p)
      return { path: p, status: r.status, type: r.headers.get('content-type'),
               csp: r.headers.has('content-security-policy') }
    })).then(done, (e) => done(String(e)))`)
  assert.equal(assets[0].status, 200)
  assert.match(assets[0].type, /^text\/css/)
  assert.equal(assets[0].csp, false)
  assert.equal(assets[1].status, 200)
  assert.equal(assets[1].csp, false)
  // An unknown path is answered with the page, under the policy.
  assert.equal(assets[2].status, 200)
  assert.match(assets[2].type, /^text\/html/)
  assert.equal(assets[2].csp, true)
})

test('an inline script without the nonce is blocked; with the nonce it runs', async () => {
  const r = await s.execAsync(`const done = arguments[0];
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const bad = document.createElement('script');
    bad.textContent = 'window.__e2eInline = "ran"';
    document.body.appendChild(bad);
    const nonce = document.querySelector('script[nonce]')?.nonce;
    const good = document.createElement('script');
    good.nonce = nonce;
    good.textContent = 'window.__e2eNonced = "ran"';
    document.body.appendChild(good);
    setTimeout(() => done({ inline: window.__e2eInline ?? null, nonced: window.__e2eNonced ?? null,
                            hasNonce: !!nonce, violations }), 300)`)
  assert.equal(r.inline, null)
  assert.ok(r.hasNonce)
  assert.equal(r.nonced, 'ran')
  assert.ok(
    r.violations.some((d) => d.startsWith('script-src')),
    JSON.stringify(r.violations),
  )
})

test('a connection to an unlisted port is blocked; the listed ports are not', async () => {
  const r = await s.execAsync(`const done = arguments[0];
    const blocked = [];
    document.addEventListener('securitypolicyviolation', (e) => blocked.push(e.blockedURI));
    const tryFetch = (u) =>
      fetch(u, { signal: AbortSignal.timeout(3000) }).then(() => 'answered', (e) => 'failed: ' + e.name);
    let socket = 'opened';
    try {
      const ws = new WebSocket('ws://127.0.0.1:18886/x');
      ws.onerror = () => {};
    } catch (e) {
      socket = 'threw: ' + e.name;
    }
    Promise.all(['http://127.0.0.1:18887/x', 'http://127.0.0.1:18888/x', 'http://127.0.0.1:18889/x']
      .map(tryFetch)).then((results) => setTimeout(() => done({ results, socket, blocked }), 300));`)
  const blocked = r.blocked.join(' ')
  assert.match(r.results[0], /^failed/)
  assert.match(blocked, /127\.0\.0\.1:18887/, JSON.stringify(r))
  assert.ok(/127\.0\.0\.1:18886/.test(blocked) || r.socket.startsWith('threw'), JSON.stringify(r))
  assert.doesNotMatch(blocked, /:18888|:18889/)
})

test('the temperature-chart kit draws under the policy with no style element or style attribute', async () => {
  // A week with readings, two pressures on one day and page texts that look like markup: the kit
  // styles through its sheet, SVG attributes and style objects, never through inline markup, which
  // the page's nonce-holding style-src would refuse.
  const r = await s.execAsync(`const done = arguments[0];
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const dates = Array.from({ length: 7 }, (_, i) => '2026-12-1' + i);
    const point = (i, value, type) => ({ measureTime: dates[i] + ' 06:00:00', date: dates[i], hour: 6,
      value, type });
    window.tempData = {
      data: { hspName: '<style>td{color:red}</style>示例医院' },
      beginDate: dates[0],
      patientList: [{ name: '<b style="color:red">某</b>', sex: '男', age: '40岁', bedNo: '12' }],
      dates, dayList: dates.map((_, i) => String(i + 1)), dayOps: [], breathingList: [],
      dayMap: { "{name:'血压',units:'mmHg'}": ['120/80\\n126/84'], "{name:'体重',units:'kg'}": ['62'] },
      pointTime: { wd: dates.map((_, i) => point(i, 36.5 + i / 10, 'yw')),
                   pulse: dates.map((_, i) => point(i, 80 + i)), heartRate: [], painScore: [],
                   eventDatas: [{ ...point(1, '手术', undefined), dataTime: dates[1] + ' 09:40:00' }],
                   breathing: [], respiratorDatas: [] },
    };
    const host = document.createElement('div');
    document.body.appendChild(host);
    temperatureChart.render(host);
    const block = host.querySelector('.temperature-chart');
    setTimeout(() => done({
      drawn: !!block && !!host.querySelector('#svgCenter') && !!host.querySelector('#dateTR'),
      width: block ? Math.round(block.getBoundingClientRect().width) : 0,
      marks: host.querySelectorAll('#svgCenter circle').length,
      styleElements: host.querySelectorAll('style').length,
      styleAttributes: host.querySelectorAll('[style]').length,
      bold: host.querySelectorAll('b').length,
      violations,
    }), 300)`)
  assert.ok(r.drawn, JSON.stringify(r))
  assert.equal(r.width, 791, 'the kit sheet applies under the policy')
  assert.ok(r.marks >= 7, JSON.stringify(r))
  assert.equal(r.styleElements, 0)
  assert.equal(r.styleAttributes, 0)
  assert.equal(r.bold, 0)
  assert.deepEqual(r.violations, [])
})
