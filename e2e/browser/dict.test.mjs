import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, PAGE_ORIGIN, storeSession, withPage } from './lib.mjs'

test('dictionary selects fill from the real server with the identity headers', async (t) => {
  const user = await login()
  await withPage(t, async (page, problems) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    const asked = []
    page.on('request', (r) => {
      if (r.url().includes('/dict-api/')) asked.push({ url: r.url(), headers: r.headers() })
    })
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?value=1`)
    // read-only: "value.text" of the item whose value loosely equals the text "1"
    await page.locator('#medical-readonly').filter({ hasText: '1.男' }).waitFor()
    // DictItemSelect with defaultIndex 0 took the first unit
    await page.locator('#general-value').filter({ hasText: /^1$/ }).waitFor()
    await page.locator('#medical .el-select__wrapper').click()
    const options = page.locator('.el-select-dropdown__item:visible')
    await options.first().waitFor()
    const texts = await options.allInnerTexts()
    assert.ok(texts.includes('男') && texts.includes('女'), `options: ${texts}`)
    // choosing an option updates the bound value, and the read-only twin follows
    await options.filter({ hasText: '女' }).click()
    await page.locator('#medical-readonly').filter({ hasText: '2.女' }).waitFor()
    // Two selects of GEND and one of DW: the page's dictionary cache asks each code once.
    assert.equal(asked.length, 2)
    for (const r of asked) {
      assert.equal(r.headers['client-id'], 'merchant')
      assert.equal(r.headers.platform, 'WEB')
      assert.equal(r.headers['user-id'], String(user.userId))
      assert.equal(r.headers['store-id'], String(user.storeList[0].id))
    }
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})
