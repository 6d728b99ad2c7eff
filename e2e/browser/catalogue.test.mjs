// The platform catalogue search of the service editors against the real business server: the
// finance class of the class tree goes out as the project type and the seeded rows of that class
// come back into the search box's table.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, PAGE_ORIGIN, storeSession, withPage } from './lib.mjs'

test('the platform search with the examination class finds the seeded examinations on the screen', async (t) => {
  const user = await login('admin')
  await withPage(t, async (page, problems) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    await storeSession(page, user)
    const asked = []
    page.on('request', (r) => {
      if (r.url().includes('/platform/search')) asked.push(new URL(r.url()).searchParams)
    })
    await page.goto(`${PAGE_ORIGIN}/harness/index.html?widget=platform`)
    // The finance class named 检查 of the tree the server answers.
    await page.locator('#platform[data-class="0301"]').waitFor()

    await page.getByPlaceholder('请搜索项目名称、国家编码').fill('心电')
    const rows = page.locator('.drug-search-panel .el-table__body tr')
    await rows.filter({ hasText: '动态心电图' }).waitFor()
    const texts = await rows.allInnerTexts()
    assert.deepEqual(
      texts.map((r) => r.split(/\s+/)[0]),
      ['常规心电图检查', '动态心电图'],
    )
    assert.ok(
      texts.every((r) => r.includes('心电')),
      `rows: ${texts}`,
    )
    const last = asked.at(-1)
    assert.equal(last?.get('condition'), '心电')
    assert.equal(last?.get('projectType'), '0301')

    // A national code finds its row within the class; a laboratory code finds nothing here.
    await page.getByPlaceholder('请搜索项目名称、国家编码').fill('210300101')
    await rows.filter({ hasText: '颅脑CT平扫' }).waitFor()
    await page.getByPlaceholder('请搜索项目名称、国家编码').fill('250101001')
    await page.locator('.drug-search-panel').getByText('暂无数据').waitFor()
    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})
