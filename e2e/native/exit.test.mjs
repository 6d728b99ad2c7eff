// Exit statuses of the shell, run directly (no driver) under the window manager, and the product's
// refusal of automation.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  Session,
  automationBinary,
  productBinary,
  launch,
  waitForWindow,
  closeWithKeyboard,
  windowsNamed,
} from './lib.mjs'

const cases = [
  {
    name: 'the product, started with arguments it ignores',
    binary: productBinary,
    args: ['--devtools', '--inspect', 'x'],
  },
  { name: 'the test executable', binary: automationBinary, args: [] },
]
for (const c of cases) {
  test(`closing the window exits with status 0: ${c.name}`, async () => {
    const run = launch(c.binary, c.args)
    try {
      const id = await waitForWindow('Torvanel', run.child.pid)
      await closeWithKeyboard(id)
      const { code, signal } = await Promise.race([
        run.exited,
        new Promise((r) => setTimeout(() => r({ code: 'timeout' }), 120000)),
      ])
      assert.equal(signal, null)
      assert.equal(code, 0, run.stderr.text)
    } finally {
      run.child.kill('SIGKILL')
    }
  })
}

test('a context that fails to build exits with status 101 and one line, before any window', async () => {
  const run = launch(automationBinary, [], { TORVANEL_TEST_CONTEXT: 'failing' })
  const { code } = await run.exited
  assert.equal(code, 101)
  const lines = run.stderr.text.split('\n').filter(Boolean)
  assert.equal(lines.length, 1, run.stderr.text)
  assert.match(lines[0], /^\[webframe\] the generated application context panicked during creation/)
  assert.deepEqual(await windowsNamed('Torvanel', run.child.pid), [])
})

test('the product executable cannot be driven by WebDriver', async () => {
  // WebKitWebDriver starts it with WEBKIT_INSPECTOR_SERVER set; the product ignores that.
  await assert.rejects(Session.start({ binary: productBinary, createTimeout: 8000 }))
})
