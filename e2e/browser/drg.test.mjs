// The DRG screens against the worker's own business server and DRG view stand-in and this file's
// settlement assistant: cases fetched from the view service (every page), moved, sent to the
// grouper and listed; a case predicted, saved and shown 已分组; an empty forecast reads 分组失败;
// the month's insurance results written for every page; the analysis of a group with its cases;
// a new case with a taken number refused; with the view service failing, way two still imports.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { drgViewFault, login, shown, withPage } from './lib.mjs'
import { THROTTLE_MS, api, okAnswer, openInStore, sleep, sql } from './login-helpers.mjs'
import { ASSISTANT, startAssistant } from './assistant.mjs'

const GROUPING = '/drg/grouping'
let admin
let hospital
let stopAssistant
const call = async (method, path, body) => okAnswer(await api(admin, method, path, body, hospital))

before(async () => {
  admin = await login('admin')
  hospital = admin.storeList.find((s) => s.organizationName === '安康中西医结合医院')
  assert.ok(hospital, 'the admin works in the demo hospital')
  stopAssistant = await startAssistant()
})
after(async () => {
  await drgViewFault(null)
  await stopAssistant?.()
})

const today = () => {
  const d = new Date()
  const two = (n) => String(n).padStart(2, '0')
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`
}
// A case as the case form saves it (every field the form requires).
async function newCase(no, diagnoses, discharge = '2026-03-05 07:00:00', costs = []) {
  await call('POST', '/drg-api/v1/medical/record/repository/save', {
    admissionNo: no,
    name: `病人${no}`,
    idCard: '330106197601011234',
    gender: '1',
    age: 50,
    attendingPhysicianCode: 'D330106000123',
    admittingDeptCode: 'NK',
    dischargingDeptCode: 'NK',
    admissionTime: '2026-03-01 08:00:00',
    dischargeTime: discharge,
    lengthOfStay: 3,
    chsType: '310',
    totalCost: '9000',
    diagnosisModelList: diagnoses.map((c) => ({ diagnosisCode: c, diagnosisName: c })),
    operationModelList: [],
    costItemList: costs,
  })
}
async function openGrouping(page, condition) {
  await openInStore(page, admin, hospital, GROUPING)
  const box = page.locator('.grouping__condition input')
  await box.fill(condition)
  await box.press('Enter')
  const row = page.locator('.grouping__table .el-table__body tr', { hasText: condition }).first()
  await row.waitFor()
  return row
}
test('a new case with a taken admission number is refused', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, GROUPING)
    await page.locator('.grouping__add-case').click()
    const no = page.locator('.medical-record__no input')
    await no.fill('ZY20260001')
    await page.locator('.el-dialog', { hasText: '新增病例' }).locator('button', { hasText: '保存' }).click()
    await page.locator('.el-form-item__error', { hasText: '住院号已存在' }).waitFor()
    assert.equal(sql("SELECT count(*) FROM drg_cases WHERE admission_no = 'ZY20260001'"), '1')
  })
})

test('a case is predicted, saved and listed 已分组; an empty forecast reads 分组失败', async (t) => {
  await newCase('E2E-MED', ['J18.900'])
  await newCase('E2E-NONE', ['Z99.999'])
  await withPage(t, async (page) => {
    await openGrouping(page, 'E2E-MED')
    await page.locator('.grouping__group').first().click()
    await page.locator('.grouping-dialog__diagnoses', { hasText: 'J18.900' }).waitFor()
    await page.locator('.grouping-dialog__predict').click()
    await shown(page, '分组成功')
    await page.locator('.grouping-dialog__recommended').waitFor()
    await page.locator('.grouping-dialog__save').click()
    await page.locator('.el-message-box', { hasText: '本次DRG分组为：' }).waitFor()
    await page.locator('.el-message-box .el-button--primary').click()
    await shown(page, '保存成功')
    await page.locator('.grouping__table .el-table__body tr', { hasText: 'E2E-MED' }).first().waitFor()
    await page.locator('.grouping__table .grouping__state', { hasText: '已分组' }).first().waitFor()
    assert.equal(
      sql(
        "SELECT g.drg_code FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE c.admission_no = 'E2E-MED'",
      ),
      'ES25',
    )

    await openGrouping(page, 'E2E-NONE')
    await page.locator('.grouping__group').first().click()
    await page.locator('.grouping-dialog__diagnoses', { hasText: 'Z99.999' }).waitFor()
    await page.locator('.grouping-dialog__predict').click()
    await shown(page, '分组失败')
    await page.locator('.grouping-dialog__tips').waitFor()
  })
})

test('an unchanged case saved keeps its group; 取消 keeps the grouping dialog, a later 分组 opens it', async (t) => {
  await newCase('E2E-KEEP', ['J18.900'], undefined, [
    { costName: '西药费', price: '5000.00' },
    { costName: '检查费', price: '2500.00' },
    { costName: '治疗费', price: '1500.00' },
  ])
  const groupOf = () =>
    sql(
      "SELECT g.group_status || ':' || g.drg_code FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE c.admission_no = 'E2E-KEEP'",
    )
  const id = Number(
    sql(
      "SELECT g.id FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE c.admission_no = 'E2E-KEEP'",
    ),
  )
  await call('POST', '/drg-api/v1/drg/grouping/forecast', { groupId: id, drgVersionId: '2' })
  await call('POST', '/drg-api/v1/drg/grouping/save', { id, drgCode: 'ES25', drgVersionId: '2' })
  await withPage(t, async (page) => {
    const row = await openGrouping(page, 'E2E-KEEP')
    await row.locator('.grouping__edit').click()
    const form = page.locator('.el-dialog', { hasText: '编辑病例' })
    await form.locator('.medical-record__diagnoses', { hasText: 'J18.900' }).waitFor()
    await form.locator('button', { hasText: '保存' }).click()
    await shown(page, '保存成功')
    assert.equal(groupOf(), '1:ES25')

    await row.locator('.grouping__group').click()
    const dialog = page.locator('.el-dialog', { hasText: '预测分组' })
    await dialog.locator('.grouping-dialog__diagnoses', { hasText: 'J18.900' }).waitFor()
    // The cost ring is drawn at its box's size, not at the size the opening dialog had.
    const canvas = dialog.locator('.cost-chart canvas')
    await canvas.waitFor()
    await page.waitForFunction(() => (document.querySelector('.cost-chart canvas')?.clientWidth ?? 0) > 300)
    await dialog.locator('.grouping-dialog__predict').click()
    await shown(page, '分组成功')
    await dialog.locator('.pub_dialog-close').click()
    const question = page.locator('.el-message-box', { hasText: '该病例有未保存的DRG分组结果' })
    await question.waitFor()
    await question.locator('button', { hasText: '取消' }).click()
    await question.waitFor({ state: 'hidden' })
    assert.ok(await dialog.isVisible(), '取消 keeps the dialog')
    await dialog.locator('.pub_dialog-close').click()
    await question.locator('button', { hasText: '确定' }).click()
    await dialog.waitFor({ state: 'hidden' })
    await row.locator('.grouping__group').click()
    await dialog.locator('.grouping-dialog__diagnoses', { hasText: 'J18.900' }).waitFor()
  })
})

test('the data update takes every page of the view service, moves them and sends them to the grouper', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, GROUPING)
    await page.locator('.grouping__sync').click()
    await page.locator('.sync-data__state.is-ready').waitFor()
    // The login page's captcha took the page's one click throttle moments ago (the hash route
    // keeps the page): its interval passes before the fetch counts as a click.
    await sleep(THROTTLE_MS)
    await page.locator('.sync-data__fetch').click()
    const left = page.locator('.sync-transfer__box.is-left')
    await left.locator('.sync-transfer__count', { hasText: '0/420' }).waitFor()
    await left.locator('.sync-transfer__all').click()
    await page.locator('.sync-transfer__right').click()
    await page.locator('.sync-transfer__box.is-right .sync-transfer__count', { hasText: '/420' }).waitFor()
    // The save counts as a second click of the fetch's throttle until its interval has passed.
    await sleep(THROTTLE_MS)
    await page.locator('.sync-data__save').click()
    await page.locator('.sync-data__done', { hasText: '数据更新完成！' }).waitFor()
    assert.equal(sql("SELECT count(*) FROM drg_cases WHERE admission_no LIKE 'ZY2026%'"), '420')
    await page.locator('.sync-data__finish').click()
  })
})

test('with the view service failing the state is red and the case file still imports', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, GROUPING)
    await drgViewFault({ httpStatus: 502 })
    try {
      await page.locator('.grouping__sync').click()
      await page.locator('.sync-data__state.is-down', { hasText: '病例数据同步视图服务连接异常' }).waitFor()
      assert.equal(await page.locator('.sync-data__fetch').isDisabled(), true)
    } finally {
      await drgViewFault(null)
    }
    await page.locator('.sync-data__file-input').setInputFiles({
      name: 'cases.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(
        '住院号,姓名,性别,入院时间\nCSV1001,文件病人,0,2026-03-01 08:00:00\nCSV2002,另一人,1,2026-03-02\n',
      ),
    })
    await sleep(THROTTLE_MS)
    await page.locator('.sync-data__import').click()
    const left = page.locator('.sync-transfer__box.is-left')
    await left.locator('.sync-transfer__count', { hasText: '0/2' }).waitFor()
    await left.locator('.sync-transfer__item', { hasText: '文件病人 / 未知' }).waitFor()
  })
})

test('the month’s insurance results are written for every page', async (t) => {
  const month = today().slice(0, 7).replace('-', '')
  const counts = okAnswer(
    await (
      await fetch(`${ASSISTANT}/chs/api/drgApply/queryDrgGrpRsltListPage`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ setl_ym: month, page_num: 1, page_size: 20 }),
      })
    ).json(),
  ).recordCounts
  // The seeded settlements count back from today: this month always holds more than a page.
  assert.ok(counts > 20, `the seeded settlements hold ${counts} of ${month}`)
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, GROUPING)
    await page.locator('.grouping__results').click()
    await page.locator('.query-result__query').click()
    await page.locator('.query-result__table .el-table__body tr').nth(19).waitFor()
    await page
      .locator('.el-dialog', { hasText: '分组结果查询' })
      .locator('button', { hasText: '更新分组结果' })
      .click()
    await shown(page, `更新成功，共 ${counts} 条`)
  })
  const written = Number(
    sql(
      `SELECT count(*) FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE g.chs_drg_code <> '' AND substr(c.billing_end_date, 1, 7) = '${today().slice(0, 7)}'`,
    ),
  )
  assert.equal(written, counts)
})

test('the analysis shows today’s group with its cases', async (t) => {
  await newCase('E2E-TODAY', ['I50.900'], `${today()} 09:00:00`)
  const id = Number(
    sql(
      "SELECT g.id FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE c.admission_no = 'E2E-TODAY'",
    ),
  )
  await call('POST', '/drg-api/v1/drg/grouping/forecast', { groupId: id, drgVersionId: '2' })
  await call('POST', '/drg-api/v1/drg/grouping/save', { id, drgCode: 'FT25', drgVersionId: '2' })
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, '/drg/analysis/disease-group')
    // The page opens on today's first group with its cases (the seed's group among them).
    await page.locator('.disease-group__cases .el-table__body tr').first().waitFor()
    const row = page.locator('.disease-group__table .el-table__body tr', { hasText: 'FT25' })
    await row.waitFor()
    await row.click()
    await page.locator('.disease-group__cases', { hasText: 'E2E-TODAY' }).waitFor()
  })
})
