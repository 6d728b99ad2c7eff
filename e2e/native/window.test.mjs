// The main window: title, maximized start, restore size and position, minimum size.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { Session, sleep, x11, windowsNamed } from './lib.mjs'

let s
before(async () => {
  s = await Session.start()
})
after(async () => {
  await s?.end()
})

async function value(command) {
  const r = await s.invoke(command)
  assert.ok(r.ok, `${command}: ${r.error}`)
  return r.value
}

async function screenSize() {
  const m = /dimensions:\s+(\d+)x(\d+)/.exec(await x11('xdpyinfo'))
  return { width: Number(m[1]), height: Number(m[2]) }
}

test('the window is titled Torvanel and comes up maximized', async () => {
  assert.equal(await value('plugin:window|title'), 'Torvanel')
  const ids = await windowsNamed('Torvanel', null)
  assert.equal(ids.length, 1, 'one X window named Torvanel')
  assert.equal(await value('plugin:window|is_maximized'), true)
  // The window manager agrees (without one GTK would report maximized regardless).
  const state = await x11('xprop', '-id', ids[0], '_NET_WM_STATE')
  assert.match(state, /_NET_WM_STATE_MAXIMIZED_VERT/)
  assert.match(state, /_NET_WM_STATE_MAXIMIZED_HORZ/)
})

test('restoring gives 1440 x 900 centred, and the minimum size holds', async () => {
  assert.equal(await value('plugin:window|internal_toggle_maximize'), null)
  // The state flips first; the size follows once the window manager has configured the window.
  const scale = await value('plugin:window|scale_factor')
  const logical = async () => {
    const size = await value('plugin:window|inner_size')
    return { width: size.width / scale, height: size.height / scale }
  }
  const end = Date.now() + 8000
  while (Date.now() < end) {
    const size = await logical()
    if (!(await value('plugin:window|is_maximized')) && size.width === 1440 && size.height === 900) break
    await sleep(100)
  }
  assert.equal(await value('plugin:window|is_maximized'), false)
  assert.deepEqual(await logical(), { width: 1440, height: 900 })
  await sleep(300)

  const screen = await screenSize()
  const pos = await value('plugin:window|outer_position')
  const outer = await value('plugin:window|outer_size')
  const cx = pos.x + outer.width / 2
  const cy = pos.y + outer.height / 2
  // Centred within the window manager's frame and placement rounding.
  assert.ok(Math.abs(cx - screen.width / 2) <= 16, `centre x ${cx} on a ${screen.width} screen`)
  assert.ok(Math.abs(cy - screen.height / 2) <= 32, `centre y ${cy} on a ${screen.height} screen`)

  // A resize below the minimum stops at 1280 x 720.
  await s.cmd('POST', '/window/rect', { width: 600, height: 400 })
  const until = Date.now() + 5000
  let small = await logical()
  while (small.width === 1440 && Date.now() < until) {
    await sleep(100)
    small = await logical()
  }
  assert.deepEqual(small, { width: 1280, height: 720 })
  assert.equal(await value('plugin:window|is_resizable'), true)
  assert.equal(await value('plugin:window|is_fullscreen'), false)
})

test('the developer-tools command has no effect', async () => {
  const visibleWindows = async () =>
    (await x11('xdotool', 'search', '--onlyvisible', '--name', '.').catch(() => ''))
      .split('\n')
      .filter(Boolean)
  const before = await visibleWindows()
  const width = await s.exec('return window.innerWidth')
  const r = await s.invoke('plugin:webview|internal_toggle_devtools')
  assert.equal(r.ok, true, r.error)
  await sleep(1000)
  assert.deepEqual((await visibleWindows()).sort(), before.sort())
  // An inspector docked into the window would take room from the page.
  assert.equal(await s.exec('return window.innerWidth'), width)
})
