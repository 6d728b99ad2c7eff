import { test } from 'node:test'
import assert from 'node:assert/strict'
import { currentRoute, login, PAGE_ORIGIN, storeSession, waitForRoute, withPage } from './lib.mjs'

const open = (page, path) => page.goto(`${PAGE_ORIGIN}/index.html#${path}`)

test('without a token every route but /login leads to /login', async (t) => {
  await withPage(t, async (page) => {
    for (const path of [
      '/',
      '/home',
      '/user/info',
      '/pharmacy-m/dispensing/outpatient',
      '/lab',
      '/no/such/page',
    ]) {
      await open(page, path)
      await waitForRoute(page, '/login')
    }
    await page.goto(`${PAGE_ORIGIN}/`)
    await waitForRoute(page, '/login')
  })
})

test('with a token the redirects chain to their pages', async (t) => {
  // A real login: the pages these routes open call the server, and a made-up token's 401 sends the
  // page back to /login whenever it arrives, which on a loaded machine is in the middle of the walk.
  const user = await login()
  await withPage(t, async (page) => {
    await open(page, '/login')
    await waitForRoute(page, '/login')
    await storeSession(page, user)
    const cases = [
      ['/', '/home'],
      ['/lab', '/lab/report/outpatient'],
      ['/checkup', '/checkup/report/outpatient'],
      ['/checkup/report', '/checkup/report/outpatient'],
      ['/pharmacy-m/allot-m', '/pharmacy-m/allot-m/allot'],
      ['/storage-m/allot-m', '/storage-m/allot-m/allot'],
      ['/sys-m/institution', '/sys-m/institution/institution-m'],
      ['/project-m', '/project-m/medical-service/check'],
      ['/pharmacy-m', '/pharmacy-m/dispensing/outpatient'],
      ['/user', '/user/info'],
      ['/chs/outpatient', '/chs/outpatient'],
    ]
    for (const [from, to] of cases) {
      await page.evaluate((p) => (location.hash = p), from)
      await waitForRoute(page, to)
    }
  })
})

test('a token that is not JSON or is empty counts as none', async (t) => {
  await withPage(t, async (page) => {
    for (const raw of ['abc', '""']) {
      await open(page, '/login')
      await page.evaluate((r) => sessionStorage.setItem('ACCESS_TOKEN', r), raw)
      await page.evaluate(() => (location.hash = '/home'))
      await waitForRoute(page, '/login')
    }
  })
})

test('with a token an unknown path stays and shows the not-found page', async (t) => {
  await withPage(t, async (page) => {
    await open(page, '/login')
    // A hash set before the first navigation has settled would be overtaken by it.
    await waitForRoute(page, '/login')
    await page.evaluate(() => sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('t0k')))
    await page.evaluate(() => (location.hash = '/no/such/page'))
    await page.locator('.app-layout .not-found', { hasText: '页面不存在' }).waitFor()
    assert.equal(await currentRoute(page), '/no/such/page')
  })
})
