// The DRG view stand-in as the page meets it: at the built-in address under the page's policy,
// across origins with the DRG client's identity headers, and failing while its switch says so.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, drgViewFault, waitForRoute, withPage } from './lib.mjs'
import { buildSetting } from '../settings.mjs'

const BUILT_IN = buildSetting('TORVANEL_DRG_VIEW_URL')

// The retail page of the last ten days as the dispensing page asks it, from inside the page;
// resolves with the HTTP status and the body (null when it is not JSON).
function retailPage(page, headers = {}) {
  return page.evaluate(
    async ([base, headers]) => {
      const day = (back) => {
        const d = new Date()
        d.setDate(d.getDate() - back)
        const two = (n) => String(n).padStart(2, '0')
        return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
      }
      const query = [
        ['pageNum', '1'],
        ['pageSize', '100'],
        ['startTime', `${day(9)} 00:00:00`],
        ['endTime', `${day(0)} 23:59:59`],
      ]
        .map(([k, v]) => `${k}=${encodeURIComponent(v)}`)
        .join('&')
      const res = await fetch(`${base}/drg/api/retail/page?${query}`, { headers })
      const text = await res.text()
      try {
        return { status: res.status, body: JSON.parse(text) }
      } catch {
        return { status: res.status, body: null }
      }
    },
    [BUILT_IN, headers],
  )
}

async function openPage(page) {
  await page.goto(`${PAGE_ORIGIN}/index.html`)
  await waitForRoute(page, '/login')
}

test('the page reads retail orders at the built-in address, plain and with the identity headers', async (t) => {
  await withPage(t, async (page, problems) => {
    await openPage(page)
    const plain = await retailPage(page)
    assert.equal(plain.status, 200)
    assert.equal(plain.body.code, 200)
    assert.equal(plain.body.result.list.length, 100)
    assert.ok(plain.body.result.total > 230, `total ${plain.body.result.total}`)
    assert.ok(plain.body.result.list.every((row) => row.source === 'his' && row.billTime.length === 6))

    // What the DRG client sets before each call; the browser asks the stand-in first.
    const identity = await retailPage(page, {
      Authorization: 'Bearer e2e-token',
      'User-Id': '1',
      'Merchant-Id': '1',
      'Store-Id': '1',
      'Client-Id': 'merchant',
      Platform: 'DRG',
      'Content-Type': 'application/json',
    })
    assert.equal(identity.status, 200)
    assert.equal(identity.body.result.total, plain.body.result.total)
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy|CORS/i.test(p)),
      [],
    )
  })
})

test('while the fault switch is on the page sees the failure, and after it the orders again', async (t) => {
  await withPage(t, async (page) => {
    await openPage(page)
    try {
      await drgViewFault({ httpStatus: 502 })
      assert.equal((await retailPage(page)).status, 502)
      await drgViewFault({ code: 10001, message: '用户信息过期' })
      const expired = await retailPage(page)
      assert.equal(expired.status, 200)
      assert.deepEqual([expired.body.code, expired.body.message], [10001, '用户信息过期'])
      await drgViewFault({ unreadable: true })
      assert.equal((await retailPage(page)).body, null)
    } finally {
      await drgViewFault(null)
    }
    assert.equal((await retailPage(page)).body.code, 200)
  })
})
