// The doctor station's five service blocks against the real business server: each block searches
// its own kind of service and adds it as a line; an examination line takes its body parts.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, PAGE_ORIGIN, storeSession, withPage, WAIT_MS } from './lib.mjs'

const block = (page, kind) => page.locator(`section.service-block[data-kind="${kind}"]`)
const lines = async (page, kind) => JSON.parse(await page.locator(`#service-lines-${kind}`).textContent())
const waitLines = (page, kind, test) =>
  page.waitForFunction(
    ([k, src]) => {
      const rows = JSON.parse(document.querySelector(`#service-lines-${k}`)?.textContent || '[]')
      return new Function('rows', `return ${src}`)(rows)
    },
    [kind, test],
    { timeout: WAIT_MS },
  )

/** Types the keyword into the block's search box and picks the row of that service. */
async function addService(page, kind, keyword, name) {
  const input = block(page, kind).locator('.service-block__search input')
  await input.click()
  await input.fill(keyword)
  const row = page.locator('.drug-search-panel .el-table__row', { hasText: name }).first()
  await row.waitFor({ timeout: WAIT_MS })
  await row.click()
}

async function openBlocks(page, user, query, store) {
  await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
  await storeSession(page, user)
  if (store) {
    await page.evaluate((s) => sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify(s)), store)
  }
  await page.goto(
    `${PAGE_ORIGIN}/harness/index.html?${new URLSearchParams({ widget: 'service-block', ...query })}`,
  )
}

test('each block finds a service of its own kind and adds it as a line', async (t) => {
  const user = await login('wangjg')
  await withPage(t, async (page, problems) => {
    const asked = []
    page.on('request', (r) => {
      if (r.url().includes('/medical/service/search'))
        asked.push(new URL(r.url()).searchParams.get('category'))
    })
    await openBlocks(page, user, {})
    const cases = [
      ['check', '心电', '常规心电图检查', { countUnit: '次', sampleType: undefined }],
      ['inspect', 'xcg', '血常规', { sampleType: '血液' }],
      ['treat', '针刺', '针刺', {}],
      ['other', '诊察', '普通门诊诊察费', {}],
    ]
    for (const [kind, keyword, name, expected] of cases) {
      await addService(page, kind, keyword, name)
      await waitLines(page, kind, 'rows.length === 1')
      const [line] = await lines(page, kind)
      assert.equal(line.projectName, name)
      assert.equal(line.count, 1)
      assert.notEqual(line.executiveDeptId, '', `${name} takes its first executing department`)
      for (const [k, v] of Object.entries(expected)) assert.equal(line[k], v, `${name} ${k}`)
      // The new line's count has the focus; Enter there goes back to the search box.
      const count = block(page, kind).locator('.service-block__count input')
      assert.equal(await count.evaluate((el) => el === document.activeElement), true, `${name} count focused`)
      await count.press('Enter')
      const search = block(page, kind).locator('.service-block__search input')
      assert.equal(await search.evaluate((el) => el === document.activeElement), true)
      assert.equal(await search.inputValue(), '')
    }
    // A keyword of another kind finds nothing in the examination block.
    const checkSearch = block(page, 'check').locator('.service-block__search input')
    await checkSearch.fill('针刺')
    await page.locator('.drug-search-panel .el-empty').waitFor({ timeout: WAIT_MS })
    await checkSearch.fill('')
    assert.ok(
      ['1', '2', '3', '5'].every((c) => asked.includes(c)),
      JSON.stringify(asked),
    )

    // The 执行科室 select shows the first department by name; the test block shows its sample.
    await block(page, 'check').locator('.service-block__dept').getByText('内科').waitFor()
    await block(page, 'inspect').locator('.el-table__body').getByText('血液').waitFor()

    // Counting 3 of the test makes the amount and the block total.
    const inspectCount = block(page, 'inspect').locator('.service-block__count input')
    await inspectCount.fill('3')
    await waitLines(page, 'inspect', 'rows[0].countPrice === "54.00"')
    await block(page, 'inspect').locator('.service-block__total', { hasText: '￥ 54.00' }).waitFor()

    assert.deepEqual(
      problems.filter((p) => /Content Security Policy/i.test(p)),
      [],
    )
  })
})

test('an examination line counts its body parts and drops them when cleared', async (t) => {
  const user = await login('wangjg')
  await withPage(t, async (page) => {
    await openBlocks(page, user, { kind: 'check' })
    await addService(page, 'check', '胸部', '胸部X线摄影')
    await waitLines(page, 'check', 'rows.length === 1')
    await block(page, 'check').locator('.service-block__parts-open').click()
    const dialog = page.locator('.el-dialog', { hasText: '部位选择' })
    await dialog.getByRole('tab', { name: '四肢关节' }).click()
    await dialog.locator('.tree-picker-list li', { hasText: '下肢' }).click()
    await dialog.locator('.tree-picker-chip[data-name="左膝"]').click()
    await dialog.locator('.tree-picker-chip[data-name="双髋"]').click()
    await dialog.locator('.pub_dialog-ok').click()
    await waitLines(page, 'check', 'rows[0].count === 3')
    const [line] = await lines(page, 'check')
    assert.equal(line.parts, '左膝，双髋')
    assert.deepEqual(
      line.partList.map((p) => [p.name, String(p.num)]),
      [
        ['左膝', '1'],
        ['双髋', '2'],
      ],
    )
    assert.equal(line.countPrice, '180.00')

    const parts = block(page, 'check').locator('.service-block__parts')
    await parts.hover()
    await parts.locator('.el-input__clear').click()
    await waitLines(
      page,
      'check',
      'rows[0].count === 1 && rows[0].parts === "" && rows[0].partList.length === 0',
    )

    // A new line was never saved: deleting it tells the server nothing.
    await block(page, 'check').locator('.service-block__remove').click()
    await waitLines(page, 'check', 'rows.length === 0')
    assert.equal(await page.locator('#service-events-check').textContent(), '[]')
  })
})

test('the operations block searches the operations of the hospital; a masked block cannot be deleted', async (t) => {
  const user = await login('wangjg')
  const hospital = user.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, JSON.stringify(user.storeList.map((s) => s.organizationName)))
  await withPage(t, async (page) => {
    await openBlocks(page, user, { kind: 'operate' }, hospital)
    await addService(page, 'operate', '清创', '清创缝合术')
    await waitLines(page, 'operate', 'rows.length === 1')
    await block(page, 'operate').locator('.service-block__dept').getByText('外科').waitFor()
    await block(page, 'operate').locator('.service-block__print').click()
    assert.deepEqual(JSON.parse(await page.locator('#service-events-operate').textContent()), [
      { print: '120.00' },
    ])

    await openBlocks(page, user, { kind: 'operate', masked: '1' }, hospital)
    assert.equal(await block(page, 'operate').locator('.service-block__delete').isDisabled(), true)
    await block(page, 'operate').locator('.service-block__mask').waitFor()
  })
})
