// The byCategory drill-down in Chromium over a stay of 5,000 billed lines: the time from a click on
// the tab (and on a type of the first column) until the third column shows its lines. Run through the
// browser runner, which starts the page and business servers of its own:
//   BUILD_DIR=build bash e2e/browser/run.sh bench/browser/fee-drilldown.mjs
// The figures are printed as the run's diagnostics; no limit is asserted.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, residentId, withPage } from '../../e2e/browser/lib.mjs'
import { openInStore, sql, storeCall } from '../../e2e/browser/login-helpers.mjs'

const API = '/inpatient-api/v1/inpatient'
const LINES = 5000
const ROUNDS = 5

test('byCategory drill-down over 5,000 fee lines', async (t) => {
  const admin = await login('admin')
  const hospital = admin.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  const depts = await storeCall(admin, hospital, 'GET', '/merchant-api/v1/merchant/department/list')
  const dept = depts.find((d) => d.departmentName === '内科') ?? depts[0]
  const wards = await storeCall(admin, hospital, 'GET', `${API}/ward/list`)
  const ward = wards.find((w) => (w.relatedDeptIds ?? []).map(String).includes(String(dept.id))) ?? wards[0]
  const name = `计时${Date.now().toString(36).slice(-4)}`
  const patient = await storeCall(admin, hospital, 'POST', '/outpatient-api/v1/patient/save', {
    name,
    idCard: residentId('19660606'),
    gender: 2,
    birthday: '1966-06-06',
    mobile: '13900005555',
  })
  await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/save`, {
    patientId: patient.id,
    patientName: name,
    idCard: patient.idCard,
    paymentType: '07',
    deptId: String(dept.id),
    wardId: String(ward.id),
    admissionDate: '2026-12-01 09:00:00',
    admissionStatus: '1',
    admissionType: '1',
    diagnosisType: '1',
    relatedDiagJson: '[]',
    inStatus: '0',
    infectiousFlag: 0,
    printCarry: 0,
    inpatientStatus: 1,
  })
  const stay = (
    await storeCall(admin, hospital, 'POST', `${API}/inpatientAdmission/page`, {
      condition: name,
      pageNum: 1,
      pageSize: 1,
    })
  ).list[0].id
  const services = sql(
    `SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = ${Number(hospital.id)} AND json_extract(body, '$.status') = 1`,
  )
    .split('\n')
    .map(Number)
  for (let k = 0, bill = 0; k < LINES; k += 250, bill++) {
    const rows = Array.from({ length: 250 }, (_, i) => ({
      type: 3,
      projectId: services[(k + i) % services.length],
      quantity: 1,
    }))
    const day = String(1 + (bill % 16)).padStart(2, '0')
    await storeCall(admin, hospital, 'POST', `${API}/settlement/billing`, {
      admissionId: stay,
      bills: [{ billTime: `2026-12-${day} 10:00:00`, rows }],
    })
  }
  await withPage(t, async (page) => {
    await openInStore(page, admin, hospital, '/inpatient-m/settlement')
    const search = page.locator('.patient-list-panel__search input')
    await search.fill(name)
    await search.press('Enter')
    await page.locator('.patient-row', { hasText: name }).click()
    await page.locator('.settlement-page').waitFor()
    const third = page.locator('.fee-groups__third .el-table__row').first()
    const asked = []
    page.on('requestfinished', (r) => {
      if (r.url().includes('/fee/groups')) asked.push(Math.round(r.timing().responseEnd))
    })
    const times = []
    for (let i = 0; i < ROUNDS; i++) {
      await page.locator('.settlement-page__tabs .el-tabs__item', { hasText: '按项目汇总' }).click()
      await page.locator('.fee-groups').waitFor({ state: 'detached' })
      const started = Date.now()
      await page.locator('.settlement-page__tabs .el-tabs__item', { hasText: '按项目分类' }).click()
      await third.waitFor()
      times.push(Date.now() - started)
    }
    const names = page.locator('.fee-groups__second li')
    const second = []
    for (let i = 1; i <= ROUNDS; i++) {
      const before = await page.locator('.fee-by-category__item').textContent()
      const started = Date.now()
      await names.nth(i % (await names.count())).click()
      await page.waitForFunction(
        (b) => globalThis.document.querySelector('.fee-by-category__item')?.textContent !== b,
        before,
      )
      await third.waitFor()
      second.push(Date.now() - started)
    }
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
    assert.ok(times.length === ROUNDS)
    t.diagnostic(`fee/groups answers (start to last byte): median ${median(asked)} ms of ${asked.length}`)
    t.diagnostic(`tab to third column: median ${median(times)} ms, all ${times.join(' ')} ms`)
    t.diagnostic(
      `second-column choice to third column: median ${median(second)} ms, all ${second.join(' ')} ms`,
    )
  })
})
