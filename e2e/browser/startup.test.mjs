import { test } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, waitForRoute, withPage } from './lib.mjs'

test('the page starts under the policy: app mounted, splash removed, no violation', async (t) => {
  await withPage(t, async (page, problems) => {
    await page.goto(`${PAGE_ORIGIN}/index.html`)
    await waitForRoute(page, '/login')
    await page.locator('#app-loading').waitFor({ state: 'detached' })
    assert.ok((await page.locator('#app').innerHTML()).length > 0, 'the application rendered')
    assert.equal(await page.title(), 'Torvanel——让工作更高效！')
    const ours = problems.filter((p) => !/127\.0\.0\.1:1889[0-2]|ERR_CONNECTION_REFUSED|net::ERR_/.test(p))
    assert.deepEqual(ours, [])
  })
})

test('dark mode follows the persistent isDark value from the first screen on', async (t) => {
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/index.html`)
    for (const [stored, dark] of [
      ['true', true],
      ['false', false],
      ['1', false],
      [null, false],
    ]) {
      await page.evaluate(
        (v) => (v === null ? localStorage.removeItem('isDark') : localStorage.setItem('isDark', v)),
        stored,
      )
      await page.reload()
      await page.locator('#app-loading').waitFor({ state: 'detached' })
      const hasDark = await page.evaluate(() => document.documentElement.classList.contains('dark'))
      assert.equal(hasDark, dark, `isDark ${stored}`)
    }
  })
})

test('Ctrl+Shift+Alt+V loads the in-page console once, under the policy', async (t) => {
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/index.html`)
    await page.locator('#app-loading').waitFor({ state: 'detached' })
    await page.keyboard.press('Control+Shift+Alt+V')
    await page.locator('#__vconsole').waitFor({ state: 'attached' })
    await page.keyboard.press('Control+Shift+Alt+v')
    await page.waitForTimeout(300)
    assert.equal(await page.locator('#__vconsole').count(), 1)
  })
})

test('"vconsole" in the query part opens the console at start-up', async (t) => {
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/index.html?vconsole=1`)
    await page.locator('#__vconsole').waitFor({ state: 'attached' })
  })
})
