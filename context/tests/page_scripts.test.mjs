// The page scripts (the framework's internal bridge object and click scripts, the context's page
// API) evaluated against a minimal window and document: what they post, answer and refuse.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import vm from 'node:vm'
import { fileURLToPath } from 'node:url'

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
const scripts = {
  internals: 'framework/js/internals.js',
  api: 'context/js/page_api.js',
  opener: 'context/js/opener_api.js',
  shell: 'context/js/shell_api.js',
  shellClick: 'framework/js/shell_click.js',
  openerClick: 'framework/js/opener_click.js',
}

class Element {
  constructor(tag, attrs = {}, parent = null) {
    this.tagName = tag.toUpperCase()
    this.parent = parent
    Object.assign(this, attrs)
  }
  closest(sel) {
    for (let e = this; e; e = e.parent) if (e.tagName === sel.toUpperCase()) return e
    return null
  }
}

function page({ top = true, only } = {}) {
  const posted = []
  const handlers = { body: [], window: [], document: [] }
  const body = { addEventListener: (t, f) => handlers.body.push(f) }
  const document = {
    body,
    dispatchEvent: (e) => posted.push(JSON.parse(e.detail)),
    addEventListener: (t, f) => handlers.document.push(f),
    querySelector: () => null,
  }
  const window = { document, addEventListener: (t, f) => handlers.window.push(f) }
  window.window = window
  window.top = top ? window : {}
  const ctx = vm.createContext({
    window,
    document,
    Element,
    URL,
    console,
    CustomEvent: class {
      constructor(type, init) {
        this.type = type
        this.detail = init.detail
      }
    },
  })
  for (const [name, file] of Object.entries(scripts)) {
    if (only && !only.includes(name)) continue
    vm.runInContext(fs.readFileSync(path.join(root, file), 'utf8'), ctx, { filename: file })
  }
  const click = (target, mods = {}) => {
    const e = {
      target,
      button: 0,
      defaultPrevented: false,
      ...mods,
      preventDefault() {
        this.defaultPrevented = true
      },
    }
    for (const f of handlers.body) f(e)
    for (const f of handlers.window) f(e)
    return e
  }
  return { window, posted, click, I: window.__WEBFRAME_INTERNALS__ }
}

test('invoke posts one message and settles by callback id, once', async () => {
  const { I, posted } = page()
  const answer = I.invoke('plugin:app|name', { a: 1 })
  assert.equal(posted.length, 1)
  const m = posted[0]
  assert.equal(m.cmd, 'plugin:app|name')
  assert.deepEqual(m.payload, { a: 1 })
  assert.ok(Number.isInteger(m.callback) && Number.isInteger(m.error) && m.callback !== m.error)
  I.runCallback(m.callback, 'Torvanel')
  I.runCallback(m.error, 'late refusal') // the other callback was dropped with the answer
  assert.equal(await answer, 'Torvanel')

  const refused = I.invoke('plugin:window|set_title', {})
  I.runCallback(posted[1].error, 'not allowed')
  await assert.rejects(refused, (e) => e === 'not allowed')
})

test('a frame that is not the top-level window is refused at once', async () => {
  const { I, posted } = page({ top: false })
  await assert.rejects(I.invoke('plugin:app|name'), /refused/)
  assert.equal(posted.length, 0)
})

test('the global API has its namespaces, read-only, and opener and shell only with it', () => {
  const { window } = page()
  const api = window.__WEBFRAME__
  const names = 'app core dpi event image menu mocks path tray webview webviewWindow window opener shell'
  assert.deepEqual(Object.keys(api).sort(), names.split(' ').sort())
  assert.throws(() => {
    window.__WEBFRAME__ = null
  }, TypeError)
  assert.throws(() => {
    api.opener = null
  }, TypeError)
  assert.ok(window.__WEBFRAME__ === api)
  const bare = page({ only: ['internals', 'opener', 'shell'] })
  assert.equal(bare.window.__WEBFRAME__, undefined)
})

test('event listen sends the callback id and its unlisten stops it', async () => {
  const { window, I, posted } = page()
  const seen = []
  const p = window.__WEBFRAME__.event.listen('home-open-external', (e) => seen.push(e.payload))
  const { payload, callback } = posted[0]
  assert.deepEqual(payload.target, { kind: 'Any' })
  assert.equal(payload.event, 'home-open-external')
  I.runCallback(callback, 7)
  const unlisten = await p
  I.runCallback(payload.handler, { event: 'home-open-external', id: 7, payload: 'https://a.example/' })
  assert.deepEqual(seen, ['https://a.example/'])
  unlisten()
  assert.deepEqual(posted[1].payload, { event: 'home-open-external', eventId: 7 })
  I.runCallback(payload.handler, { payload: 'again' })
  assert.deepEqual(seen, ['https://a.example/'])
})

test('opener and shell calls carry the arguments the commands expect', () => {
  const { window, posted } = page()
  const api = window.__WEBFRAME__
  api.opener.revealItemInDir('/tmp/a.txt')
  api.opener.openUrl('https://a.example/')
  api.shell.open('mailto:ab@example.org')
  assert.deepEqual(
    posted.map((m) => [m.cmd, m.payload]),
    [
      ['plugin:opener|reveal_item_in_dir', { paths: ['/tmp/a.txt'] }],
      ['plugin:opener|open_url', { url: 'https://a.example/' }],
      ['plugin:shell|open', { path: 'mailto:ab@example.org' }],
    ],
  )
})

test('link clicks: _blank goes to the shell once, Ctrl-click to the opener, others stay', () => {
  const { click, posted } = page()
  const blank = new Element('a', { href: 'https://a.example/', target: '_blank' })
  const e1 = click(new Element('span', {}, blank))
  assert.ok(e1.defaultPrevented)
  assert.deepEqual(
    posted.map((m) => m.cmd),
    ['plugin:shell|open'],
  )

  const plain = new Element('a', { href: 'https://b.example/', target: '' })
  assert.ok(!click(plain).defaultPrevented)
  const e2 = click(plain, { ctrlKey: true })
  assert.ok(e2.defaultPrevented)
  assert.deepEqual(posted.at(-1), {
    ...posted.at(-1),
    cmd: 'plugin:opener|open_url',
    payload: { url: 'https://b.example/' },
  })

  const file = new Element('a', { href: 'file:///etc/passwd', target: '_blank' })
  assert.ok(!click(file).defaultPrevented)
  assert.ok(!click(plain, { ctrlKey: true, altKey: true }).defaultPrevented)
  assert.equal(posted.length, 2)
})
