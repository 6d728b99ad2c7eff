// The three description dialogs against the real business server: each shows the seeded text it is
// asked for, under the page's policy.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, PAGE_ORIGIN, storeSession, withPage } from './lib.mjs'

const CODES = new URLSearchParams({
  widget: 'instructions',
  west: 'XJ01CAA040E001010100231',
  ch: 'T000200014',
  chType: '0103',
  service: '250101001',
})

test('the western, Chinese-medicine and service descriptions show the seeded texts', async (t) => {
  const user = await login()
  await withPage(t, async (page, problems) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    const asked = []
    page.on('request', (r) => {
      if (r.url().includes('/dict-api/')) asked.push(decodeURIComponent(r.url()))
    })
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?${CODES}`)

    const cases = [
      [
        'west',
        '西药说明',
        ['阿莫西林胶囊', '国药准字H20033015', '遮光，密封保存。', '用药前必须详细询问药物过敏史'],
      ],
      ['ch', '中药说明', ['黄芪', '补气升阳，固表止汗，利水消肿。', '甲类', '豆科植物蒙古黄芪的干燥根']],
      ['service', '医疗服务说明', ['血常规', '001202000010000-250101001', '含五分类', '静脉血或末梢血标本']],
    ]
    for (const [name, title, texts] of cases) {
      await page.locator(`#open-${name}`).click()
      const dialog = page.locator('.el-dialog', { hasText: title })
      for (const text of texts) await dialog.getByText(text, { exact: false }).first().waitFor()
      // no confirm button: it only shows
      assert.equal(await dialog.locator('.pub_dialog-ok').isVisible(), false)
      await dialog.locator('.pub_dialog-close').click()
      await dialog.waitFor({ state: 'hidden' })
    }
    assert.ok(asked.some((u) => u.includes('/dict-api/v1/drug/manual/info/XJ01CAA040E001010100231')))
    assert.ok(asked.some((u) => u.includes('condition=T000200014') && u.includes('projectType=0103')))
    assert.ok(
      asked.some((u) => u.includes('condition=250101001') && u.includes('projectType=MEDICINE_SERVICE')),
    )
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})
