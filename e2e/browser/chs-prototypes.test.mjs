// The insurance screens that have no data source yet: reconciliation with its two ledger dialogs,
// the monthly declaration with its printed summary, and the in-hospital page. They call no
// server; what they show and ask, and the sheet the print directive sends, are what is checked.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { typeRange, withPage, shown } from './lib.mjs'
import { adminPage } from './login-helpers.mjs'
import { printedFrame, squash } from './printed.mjs'

async function headers(scope) {
  const cells = scope.locator('.el-table__header th .cell')
  await cells.first().waitFor()
  return (await cells.allTextContents()).map((t) => t.trim())
}
// The values `click` writes to the console after the label `label`.
async function logged(page, label, click) {
  const line = page.waitForEvent('console', (m) => m.text().startsWith(label))
  await click()
  const args = (await line).args()
  return Promise.all(args.slice(1).map((a) => a.jsonValue()))
}
const box = (page) => page.locator('.el-message-box:visible')

// Asks the confirmation of `button`, checks its title and text, and declines it.
async function declineConfirm(page, button, text, note) {
  await button.click()
  await box(page).locator('.el-message-box__title', { hasText: '温馨提示' }).waitFor()
  assert.equal((await box(page).locator('.el-message-box__message').textContent()).trim(), text)
  await box(page).getByRole('button', { name: '取消' }).click()
  await shown(page, note)
  await box(page).waitFor({ state: 'hidden' })
}

test('reconciliation: one empty row whose buttons open both ledgers, each asking before a delete', async (t) => {
  await withPage(t, async (page) => {
    await adminPage(page, '/chs/reconciliation')
    const table = page.locator('.reconciliation__table')
    assert.deepEqual(await headers(table), [
      '日期',
      '险种',
      '清算类别',
      '对账状态',
      '医疗费总额',
      '基金支付总额',
      '个人账户支付金额',
      '医保认可费用总额',
      '现金支付金额',
      '定点医药机构',
      '结算笔数',
      '结算经办机构',
      '操作',
    ])
    const [query] = await logged(page, '医保对账查询', () => page.locator('.reconciliation__search').click())
    assert.deepEqual(query, { status: '', startTime: '', endTime: '' })
    // The range's two ends and the status are what a query would send.
    const range = page.locator('.reconciliation__range')
    await typeRange(
      range.locator('input[placeholder="开始日期"]'),
      '2026-12-01',
      range.locator('input[placeholder="结束日期"]'),
      '2026-12-15',
    )
    await page.locator('.reconciliation__status').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '中心多' }).click()
    const [ranged] = await logged(page, '医保对账查询', () => page.locator('.reconciliation__search').click())
    assert.deepEqual(ranged, { status: 2, startTime: '2026-12-01', endTime: '2026-12-15' })

    const dialogs = [
      {
        button: '.reconciliation__row-general',
        title: '医药机构费用结算对总账',
        columns: ['险种', '清算类别', '结算经办机构', '对账开始日期', '对账结束日期', '医疗费总额'],
        choices: ['险种类型', '医疗类别'],
        rowButtons: ['修改', '删除'],
      },
      {
        button: '.reconciliation__row-detail',
        title: '医药机构费用结算对账明细',
        columns: ['就诊ID', '结算ID', '发送方报文ID', '对账结果', '退费结算标志', '医疗费总额'],
        choices: ['不平', '平', '全部'],
        rowButtons: ['修复', '冲正', '删除'],
      },
    ]
    for (const d of dialogs) {
      await table.locator('.el-table__body-wrapper tr').locator(d.button).click()
      const dialog = page.locator('.el-dialog:visible', { hasText: d.title })
      await dialog.locator('.pub_dialog-title', { hasText: d.title }).waitFor()
      const shown = await headers(dialog)
      for (const c of [...d.columns, '个人账户支付金额', '操作'])
        assert.ok(shown.includes(c), `${d.title} lacks ${c}: ${shown}`)
      const choices = (await dialog.locator('.el-radio').allTextContents()).map((c) => c.trim())
      assert.deepEqual(choices, d.choices)
      const rows = dialog.locator('.el-table__body-wrapper tr.el-table__row')
      assert.equal(await rows.count(), 1)
      for (const b of d.rowButtons) await rows.getByRole('button', { name: b }).first().waitFor()
      await declineConfirm(
        page,
        rows.getByRole('button', { name: '删除' }).first(),
        '确认要删除这条数据吗，删除将无法恢复？',
        '取消删除',
      )
      await dialog.locator('.pub_dialog-close').click()
      await dialog.waitFor({ state: 'hidden' })
    }
  })
})

test('monthly declaration: the month as 年月, a revocation declined, and the summary printed for the institution', async (t) => {
  await withPage(t, async (page) => {
    const admin = await adminPage(page, '/chs/monthly-declare')
    const shop = admin.storeList[0]
    assert.ok(shop.mechanismNumber && shop.mechanismName, 'the demo institution has a code and a name')

    // A month picked in the panel shows as YYYY年MM月 and is queried as YYYY-MM.
    await page.locator('.monthly-declare__month input').click()
    await page.locator('.el-month-table td:visible', { hasText: '十一月' }).click()
    assert.match(await page.locator('.monthly-declare__month input').inputValue(), /^\d{4}年11月$/)
    const [query] = await logged(page, '月结单查询', () => page.locator('.monthly-declare__search').click())
    assert.match(query.settleMonth, /^\d{4}-11$/)

    const table = page.locator('.monthly-declare__table')
    assert.deepEqual(await headers(table), [
      '#',
      '区域',
      '结算期别',
      '开始时间',
      '结束时间',
      '月结流水号',
      '经办人',
      '作废',
      '操作',
    ])
    const row = table.locator('.el-table__body-wrapper tr.el-table__row')
    assert.equal(await row.count(), 1)
    await declineConfirm(
      page,
      row.locator('.monthly-declare__revoke'),
      '撤销月结申请后，请重新对账后再次月结申请。',
      '取消撤销',
    )

    await row.locator('.monthly-declare__print').click()
    const preview = page.locator('.el-dialog:visible', { hasText: '打印预览' })
    const sheet = preview.locator('#monthly-settle-sheet')
    await sheet.waitFor()
    const text = squash(await sheet.innerText())
    for (const want of [
      '医保定点医疗机构费用月季结算汇总表',
      `医疗机构编码：${shop.mechanismNumber}`,
      `医疗机构名称：${shop.mechanismName}`,
      '结算年月：',
      '合计:',
      '医保负责人:财务负责人:经办人',
    ])
      assert.ok(text.includes(squash(want)), `missing "${want}" in ${text}`)
    for (const sample of ['111', '222']) {
      const cells = await sheet.locator('tbody tr', { hasText: sample }).locator('td').allTextContents()
      assert.deepEqual(cells, Array(11).fill(sample))
    }
    const width = await preview.evaluate((d) => d.getBoundingClientRect().width / window.innerWidth)
    assert.ok(Math.abs(width - 0.8) < 0.01, `preview is ${width} of the window`)

    // 打印 hands the sheet itself to the print frame.
    const html = await printedFrame(page, () => preview.locator('.monthly-print__print').click())
    assert.match(html, /id="monthly-settle-sheet"/)
    assert.ok(squash(html).includes(`医疗机构编码：${shop.mechanismNumber}`))
  })
})

test('the in-hospital insurance page shows only 住院', async (t) => {
  await withPage(t, async (page) => {
    await adminPage(page, '/chs/in-hospital')
    const body = page.locator('.chs-in-hospital')
    await body.waitFor()
    assert.equal((await body.textContent()).trim(), '住院')
  })
})
