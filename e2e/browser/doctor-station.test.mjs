// The doctor station against the business server: a registration made at the desk is received from
// the queue, its visit built block by block, checked, parked, reviewed and submitted to the cashier;
// a cancelled registration, a walk-in from the queue, quoting from the history and leaving the page.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { login, PAGE_ORIGIN, residentId, waitForRoute, withPage, shown, WAIT_MS } from './lib.mjs'
import { printedFrame, sheetPdfText } from './printed.mjs'
import {
  AMOXICILLIN,
  bar,
  box,
  call,
  ok,
  openStation,
  park,
  pickFrom,
  queueRow,
  receive,
  received,
  register,
  scan,
  sleep,
  THROTTLE_MS,
  visitOf,
  writeRecord,
} from './doctor-station-helpers.mjs'

test('a waiting patient is received, the visit built, checked, parked, reviewed and submitted', async (t) => {
  const doctor = await login('wangjg')
  const name = `门诊甲${Date.now() % 100000}`
  const reg = await register(doctor, { name, gender: 1, mobile: '13900000001' })
  await withPage(t, async (page) => {
    await openStation(page, doctor)
    await receive(page, name)
    await writeRecord(page, '支气管哮喘')

    // Two examination blocks; the second one's third line has no count.
    await page.locator('.add-check').click()
    await page.locator('.add-check').click()
    const checks = page.locator('section.service-block[data-kind="check"]')
    await checks.nth(1).locator('.service-block__title', { hasText: '检查(2)' }).waitFor()
    await pickFrom(page, checks.nth(0).locator('.service-block__search input'), '心电', '常规心电图检查')
    await checks.nth(0).locator('.service-block__parts-open').first().click()
    const parts = page.locator('.el-dialog', { hasText: '部位选择' })
    await parts.locator('.el-tabs__item', { hasText: '四肢关节' }).click()
    await parts.locator('.tree-picker-list li', { hasText: '下肢' }).click()
    await parts.locator('.tree-picker-chip[data-name="左膝"]').click()
    await parts.locator('.pub_dialog-ok').click()
    await parts.waitFor({ state: 'hidden' })
    for (let i = 0; i < 3; i++)
      await pickFrom(page, checks.nth(1).locator('.service-block__search input'), '心电', '常规心电图检查')
    const third = checks.nth(1).locator('.service-block__count input').nth(2)
    await third.fill('')
    await third.blur()

    // Western by scan, infusion by search, a Chinese and an external block.
    await page.locator('.add-west').click()
    await scan(page.locator('.west-pres .pres-search input'), AMOXICILLIN)
    await page.locator('.west-pres .line-name', { hasText: '阿莫西林' }).waitFor()
    await pickFrom(page, page.locator('.west-pres .pres-search input'), '硝苯地平', '硝苯地平')
    await page.locator('.west-pres .line-name', { hasText: '硝苯地平' }).waitFor()
    await page.locator('.add-infusion').click()
    await pickFrom(page, page.locator('.infusion-pres .group-0 .pres-search input'), '氯化钠', '氯化钠')
    await page.locator('.infusion-pres .line-name', { hasText: '氯化钠' }).waitFor()
    await page.locator('.add-ch').click()
    await pickFrom(page, page.locator('.ch-pres .pres-search input'), '当归', '当归')
    await page.locator('.ch-pres .herb-count input').fill('10')
    await page.locator('.ch-pres .ch-frequency .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible').first().click()
    await page.locator('.add-external').click()
    await page.locator('.extreat-pres .row-type .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '医疗服务' }).click()
    await pickFrom(page, page.locator('.extreat-pres .row-search input'), '针刺', '针刺')

    await page.locator('.visit-save').click()
    await shown(page, '请输入医疗服务-检查第【3】行【数量】')
    await third.fill('1')
    await third.blur()
    await sleep(THROTTLE_MS)
    await park(page)

    // The blocks come back from the server with their lines.
    const saved = await visitOf(doctor, reg.id)
    const s = saved.medicalService
    assert.deepEqual(
      s.checkItemList.map((b) => b.prescriptionItems.length),
      [1, 3],
    )
    assert.deepEqual(
      s.checkItemList[0].prescriptionItems[0].partList.map((p) => p.name),
      ['左膝'],
    )
    const p = saved.outpatientPrescription
    assert.equal(p.prescriptionWesternList[0].prescriptionItems[0].projectName.includes('阿莫西林'), true)
    assert.equal(p.prescriptionInfusionList[0].prescriptionItems.length, 1)
    assert.equal(p.prescriptionChineseList[0].prescriptionItems.length, 1)
    assert.equal(p.prescriptionExternalList[0].prescriptionItems[0].groupCode, '1')
    await page.locator('.west-pres .line-name', { hasText: '阿莫西林' }).waitFor()
    assert.equal(await page.locator('.extreat-pres .row-search input').inputValue(), '针刺')
    assert.equal(await page.locator('section.service-block[data-kind="check"]').count(), 2)

    // The review finds nifedipine against asthma; the approval chosen is saved with its line.
    await page.locator('.compliance-check').click()
    const risk = page.locator('.compliance-row', { hasText: '硝苯地平' })
    await risk.getByText('两库').waitFor()
    await page.locator('.compliance-risk').waitFor()
    await risk.locator('.compliance-pay-type .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '审批通过' }).click()
    await park(page)
    const reviewed = await visitOf(doctor, reg.id)
    const west = reviewed.outpatientPrescription.prescriptionWesternList[0].prescriptionItems
    assert.deepEqual(
      west.map((l) => [l.projectName, l.chsPayType ?? '']),
      [
        ['阿莫西林胶囊', ''],
        ['硝苯地平控释片', '1'],
      ],
    )

    // Submitted: the cashier holds the visit's bill; the page is emptied.
    await page.locator('.visit-submit').click()
    const question = box(page, '诊断完成，是否立即去收费?')
    await question.waitFor()
    await question.locator('.el-button', { hasText: '取消' }).click()
    await bar(page).getByText('就诊号：').waitFor({ state: 'detached' })
    const submitted = await visitOf(doctor, reg.id)
    assert.ok(submitted.chargeId, 'the submitted visit has a bill')
    const bill = ok(await call(doctor, 'GET', `/charge-api/v1/charge/info?id=${submitted.chargeId}`))
    const billText = JSON.stringify(bill)
    for (const item of ['常规心电图检查', '阿莫西林', '氯化钠', '当归', '针刺'])
      assert.ok(billText.includes(item), item)
  })
})

test('a cancelled registration shows only the history; a walk-in registered from the queue is received', async (t) => {
  const doctor = await login('wangjg')
  const name = `门诊丙${Date.now() % 100000}`
  const reg = await register(doctor, { name, gender: 1 })
  // Cancelling is the registration page's, which the front desk has and the doctor has not.
  ok(await call(await login('qiantai'), 'POST', `/outpatient-api/v1/patient/registration/cancel/${reg.id}`))
  await withPage(t, async (page) => {
    const asked = []
    page.on('request', (r) => {
      const u = new URL(r.url())
      if (u.pathname.startsWith('/outpatient-api/v1/outpatient/')) asked.push(u.pathname.split('/').pop())
    })
    await openStation(page, doctor)
    await queueRow(page, name).click()
    await shown(page, '该患者已退号')
    await sleep(300)
    assert.ok(asked.includes('page'), 'the history pane loads')
    assert.ok(!asked.includes('info') && !asked.includes('reception'), asked.join(','))
    assert.equal(await bar(page).getByText('就诊号：').count(), 0)

    // The quick registration receives the walk-in at once.
    const walkIn = `门诊丁${Date.now() % 100000}`
    await page.locator('.queue-register').click()
    const dialog = page.locator('.el-dialog:visible', { hasText: '患者姓名' })
    await dialog.locator('.quick-name input').fill(walkIn)
    await dialog.locator('.quick-idcard input').fill('110101199003077757')
    await dialog.locator('.quick-department .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '内科' }).first().click()
    await dialog.locator('.quick-clinic-type .el-select__wrapper').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '普通门诊' }).click()
    await dialog.locator('.pub_dialog-ok').click()
    await shown(page, '挂号成功')
    await received(page, walkIn)
  })
})

test('history quoting fills an empty western block; leaving an open visit asks first', async (t) => {
  const doctor = await login('wangjg')
  const name = `门诊戊${Date.now() % 100000}`
  const first = await register(doctor, { name, gender: 1 })
  await withPage(t, async (page) => {
    await openStation(page, doctor)
    await receive(page, name)
    await writeRecord(page, '急性支气管炎')
    await page.locator('.add-west').click()
    await scan(page.locator('.west-pres .pres-search input'), AMOXICILLIN)
    await page.locator('.west-pres .line-name', { hasText: '阿莫西林' }).waitFor()
    await park(page)
  })
  const patientId = first.patient?.id
  const second = await register(doctor, { id: patientId, name })
  assert.notEqual(second.id, first.id)
  await withPage(t, async (page) => {
    await openStation(page, doctor)
    await receive(page, name)
    await page.locator('.add-west').click()
    await page.locator('.history-table .el-table__row').first().click()
    await page.locator('.history-pres .el-button', { hasText: '引用西医处方' }).first().click()
    // The empty block takes the lines; the quote's own new block stays empty.
    const blocks = page.locator('.west-pres')
    await blocks.first().locator('.line-name', { hasText: '阿莫西林' }).waitFor()
    assert.equal(await blocks.count(), 2)
    assert.equal(await blocks.nth(1).locator('.line-name').count(), 0)

    await page.goto(`${PAGE_ORIGIN}/index.html#/home`)
    const ask = box(page, '请确认页面上是否有未保存数据?')
    await ask.waitFor()
    await ask.locator('.el-button', { hasText: '直接离开' }).click()
    await waitForRoute(page, '/home')
  })
})

test('an insured patient of a birthday only: the queue by pinyin, age, insurance type, the prints and the history', async (t) => {
  const doctor = await login('wangjg')
  const n = Date.now() % 100000
  const name = `门诊己${n}`
  // Filed with a birthday and no age text, under the employees' insurance.
  const now = new Date()
  const years =
    now.getFullYear() - 1990 - (now.getMonth() < 2 || (now.getMonth() === 2 && now.getDate() < 7) ? 1 : 0)
  const first = await register(doctor, {
    name,
    gender: 2,
    birthday: '1990-03-07',
    idCard: residentId('19900307'),
    insuranceType: '310',
  })
  const work = await mkdtemp(join(tmpdir(), 'torvanel-station-print-'))
  t.after(() => rm(work, { recursive: true, force: true }))
  await withPage(t, async (page) => {
    await openStation(page, doctor)
    // The queue finds the patient by the pinyin initials of the name, in either case.
    const search = page.locator('.queue-condition input')
    await search.fill(`mzj${n}`)
    await search.press('Enter')
    // The queue shows its unfiltered rows until the search answers.
    await page.waitForFunction(
      (only) => {
        const names = [...document.querySelectorAll('.queue-name')].map((e) => e.textContent)
        return names.length === 1 && names[0] === only
      },
      name,
      { timeout: WAIT_MS },
    )
    assert.ok((await queueRow(page, name).textContent()).includes(`${years}岁`))
    await receive(page, name)
    // The header keeps the registration's insurance type.
    await page.locator('.visit-insurance', { hasText: '职工基本医疗保险' }).waitFor()
    await writeRecord(page, '急性支气管炎')
    await page.locator('.field-presentHistory textarea').fill('受凉后咳嗽')
    await page.locator('.vital-weight input').fill('58.5')
    await page.locator('.vital-weight input').blur()
    await page.locator('.add-check').click()
    const check = page.locator('section.service-block[data-kind="check"]').first()
    await pickFrom(page, check.locator('.service-block__search input'), '心电', '常规心电图检查')
    await page.locator('.add-west').click()
    await scan(page.locator('.west-pres .pres-search input'), AMOXICILLIN)
    await page.locator('.west-pres .line-name', { hasText: '阿莫西林' }).waitFor()
    await park(page)
    const stored = await visitOf(doctor, first.id)
    assert.equal(stored.medicalRecord.insuranceType, '310')

    // The western prescription prints the visit's own record and header.
    await page.locator('.west-pres .pres-print').click()
    await page.locator('#west').waitFor()
    const html = await printedFrame(page, () => page.locator('.print-button:visible').click())
    const text = await sheetPdfText(page, html, join(work, 'west.pdf'))
    for (const want of [
      `姓名：${name}`,
      `年龄：${years}岁`,
      // The name wraps inside its cell: pdftotext reads the cell beside it in between.
      '保险类型：职工基本医',
      '体重：58.5kg',
      '初诊',
      '主诉：咳嗽三天',
      '现病史：受凉后咳嗽',
      '急性支气管炎',
      '阿莫西林胶囊',
    ])
      assert.ok(text.includes(want), `missing "${want}" in ${text}`)
  })

  // The next visit's history pane shows the earlier services and prescriptions with their totals.
  await register(doctor, { id: first.patient.id, name })
  await withPage(t, async (page) => {
    await openStation(page, doctor)
    await receive(page, name)
    await page.locator('.history-table .el-table__row').first().click()
    const shown = page.locator('.history-visit')
    await shown.locator('.el-button', { hasText: '引用医疗服务' }).waitFor()
    const text = (await shown.textContent()).replace(/\s+/g, '')
    assert.match(text, /常规心电图检查1次￥\d+\.\d{2}总价：￥[1-9]\d*\.\d{2}未收费/)
    assert.match(text, /西医处方1引用西医处方阿莫西林胶囊\d+盒￥[1-9][\d.]*总价：￥[1-9][\d.]*未收费/)
    await shown.locator('.el-button', { hasText: '引用医疗服务' }).click()
    await page
      .locator('section.service-block[data-kind="check"]')
      .first()
      .getByText('常规心电图检查')
      .first()
      .waitFor()
  })
})
