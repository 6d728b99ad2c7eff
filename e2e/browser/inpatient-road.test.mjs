// The inpatient road of one patient in one go, on the untouched demo data, as a hospital's desks
// walk it in their pages: the hospital's cashier admits the patient and takes a deposit, the nurse
// assigns a bed from the dialog's own lists, the doctor writes a long-term drug, two temporary
// services and a nursing order on the doctor station and submits them, the nurse checks them on the
// nursing station, the pharmacy audits the drug, the nurse processes it in 批量执行, the pharmacy
// prepares it with its package's trace code scanned and dispenses it; the nurse records the day's
// vital signs and reads them on the temperature sheet; the doctor writes the admission record, a
// diagnosis and a document; the cashier bills by hand, seals the stay, sees a processing and a
// dispensing of the sealed stay refused, settles it (the stay discharged, its bed free, the refund
// due left 待退费) and pays the refund back (已退费, 余额 0.00); a new patient takes the freed bed and
// 召回 is refused naming it. After each step the server's books are checked: the deposits are their
// records, what was used is the fee lines, and every batch is the sum of its movements.
import { before, test } from 'node:test'
import assert from 'node:assert/strict'
import { choose, login, residentId, shown, withPage } from './lib.mjs'
import { openInStore, sql, storeCall } from './login-helpers.mjs'
import { pickFrom } from './doctor-station-helpers.mjs'

const API = '/inpatient-api/v1/inpatient'
const WARD = '内科一病区'
const tag = Date.now().toString(36).slice(-4)
const NAME = `住院路${tag}甲`
const NEXT = `住院路${tag}乙`

let cashier, nurse, doctor, pharmacist, hospital

/** The long-term drug: the inpatient pharmacy's one batch of it, whose packages carry trace codes. */
const DRUG = '蒙脱石散'
const BATCH = 'B2401227'
const CODE = '81012060000000000031'

const one = (query) => sql(query)
const now = () => one("SELECT datetime('now', 'localtime')")

before(async () => {
  cashier = await login('liuxr')
  nurse = await login('lixm')
  doctor = await login('wangjg')
  pharmacist = await login('zhanghaifeng')
  hospital = cashier.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
  assert.ok(hospital, 'the cashier works in the hospital')
})

const dialog = (page, title) =>
  page.locator('.pub_dialog', { has: page.locator('.pub_dialog-title', { hasText: title }) }).last()

/** The stay's books against the server's own records, and every batch against its movements. */
function checkBooks(stayId) {
  const row = one(
    `SELECT prepay_fen || '/' || used_fen || '/' ||
       (SELECT coalesce(sum(amount), 0) FROM prepay_records WHERE admission_id = a.id) || '/' ||
       (SELECT coalesce(sum(amount), 0) FROM inpatient_fee_lines WHERE admission_id = a.id AND status IN (1, 2))
     FROM admissions a WHERE a.id = ${Number(stayId)}`,
  ).split('/')
  assert.equal(row[0], row[2], 'deposits = their records')
  assert.equal(row[1], row[3], 'used = the fee lines')
  const drift = one(
    `SELECT count(*) FROM inventory_batch b WHERE b.quantity <>
       (SELECT coalesce(sum(m.quantity), 0) FROM stock_movement m WHERE m.batch_id = b.id)
       AND EXISTS (SELECT 1 FROM stock_movement m WHERE m.batch_id = b.id)`,
  )
  assert.equal(drift, '0', 'every batch = its movements')
  return { prepay: Number(row[0]), used: Number(row[1]) }
}

/** Opens the station at `path` as `user` with the road's patient chosen in 内科一病区. */
async function openStay(page, user, path) {
  await openInStore(page, user, hospital, path)
  await page.locator('.patient-list-panel').waitFor()
  await choose(page, '.patient-list-panel__ward', WARD)
  await page.locator('.patient-row', { hasText: NAME }).click()
  await page.locator('.patient-header', { hasText: NAME }).waitFor()
}

/** Ticks the `count` orders the doctor's order list shows and submits them from now. */
async function submitListed(page, count) {
  const sel = '.order-table .el-table__body-wrapper tbody tr'
  await page.waitForFunction(([s, n]) => document.querySelectorAll(s).length === n, [sel, count])
  for (let i = 0; i < count; i++) await page.locator(sel).nth(i).locator('.el-checkbox').first().click()
  await page.locator('.clinical-care-page__submit').click()
  await page.locator('.order-action-dialog .order-action__primary').click()
  await shown(page, '提交成功')
  await page.waitForFunction(
    (s) => [...document.querySelectorAll(s)].every((r) => r.textContent.includes('待核对')),
    sel,
  )
}

/** The inpatient pharmacy station, its tree searched for the patient (each tab lists the patients
 * with orders at its step); printing is the browser's. */
async function openPharmacy(page) {
  await page.addInitScript(() => {
    window.print = () => undefined
  })
  await openInStore(page, pharmacist, hospital, '/pharmacy-m/dispensing/inpatient')
  const tree = page.locator('.patient-tree')
  await tree.waitFor()
  await choose(page, '.patient-tree__pharmacy', '住院药房')
  await tree.getByPlaceholder('请输入住院号/姓名/床号').fill(NAME)
  await tree.getByPlaceholder('请输入住院号/姓名/床号').press('Enter')
}

const account = (stayId) => storeCall(cashier, hospital, 'GET', `${API}/inpatientPrepayAccount/${stayId}`)
const yuan = (fen) => (fen / 100).toFixed(2)

/** The cashier admits `name` to 内科 / 内科一病区 in the admission page, through 建档 (RC005 一般);
 * answers the stay's id. */
async function admitInPage(page, name, birth) {
  await openInStore(page, cashier, hospital, '/inpatient-m/admission')
  await page.locator('.admission-table').waitFor()
  await page.locator('.admission-new').click()
  const d = dialog(page, '入院登记')
  await d.waitFor()
  await d.locator('.admission-archive').click()
  const archive = dialog(page, '患者建档')
  await archive.waitFor()
  await archive.locator('.archive-name input').fill(name)
  await archive.locator('.archive-idcard input').fill(residentId(birth))
  await archive.locator('.archive-mobile input').fill('13900006666')
  await archive.locator('.pub_dialog-ok').click()
  await shown(page, '建档成功')
  await archive.waitFor({ state: 'hidden' })
  await choose(page, '.admission-payment', '自费')
  await choose(page, '.admission-dept', '内科')
  await choose(page, '.admission-ward', WARD)
  // RC005 holds the conditions the ward lists tag.
  await choose(page, '.admission-condition', '一般')
  await choose(page, '.admission-route', '门诊')
  await d.locator('.pub_dialog-ok').first().click()
  await shown(page, '新增成功')
  await d.waitFor({ state: 'hidden' })
  const id = Number(
    one(`SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id WHERE p.name = '${name}'`),
  )
  assert.ok(id > 0)
  assert.equal(one(`SELECT admission_status FROM admissions WHERE id = ${id}`), '3')
  return id
}

/** The nurse assigns `name` a bed from the 分配床位 dialog's own lists (内科's doctors and nurses):
 * the bed numbered `bedNo`, else the first free one; answers the bed's number. */
async function assignInPage(page, name, bedNo) {
  await openInStore(page, nurse, hospital, '/nurse-m/nursing-station')
  await page.locator('.patient-list-panel').waitFor()
  await choose(page, '.patient-list-panel__ward', WARD)
  await page.locator('.patient-row', { hasText: name }).click()
  await page.locator('.patient-header', { hasText: name }).waitFor()
  await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '信息' }).click()
  await page.locator('.patient-info-panel__assign').click()
  const modal = page.locator('.allocate-bed-modal')
  await modal.waitFor()
  await choose(page, '.allocate-bed-modal__chiefDoctor', '王建国')
  await choose(page, '.allocate-bed-modal__attendingDoctor', '王建国')
  await choose(page, '.allocate-bed-modal__primaryNurse', '李晓梅')
  await choose(page, '.allocate-bed-modal__headNurse', '周雨桐')
  await choose(page, '.allocate-bed-modal__ward', WARD)
  await modal.locator('.allocate-bed-modal__search').click()
  const beds = modal.locator('.allocate-bed-modal__beds .el-table__row')
  const free = bedNo
    ? beds.filter({ has: page.locator('td:nth-child(5)', { hasText: new RegExp(`^\\s*${bedNo}\\s*$`) }) })
    : beds.first()
  await free.waitFor()
  const picked = (await free.locator('td:nth-child(5)').innerText()).trim()
  await free.locator('.allocate-bed-modal__pick').click()
  await modal.locator('.pub_dialog-ok').click()
  await page.locator('.allocate-bed-modal__confirm-ok').click()
  await shown(page, '床位分配成功')
  return picked
}

test('admission to settlement on the demo data: every desk in its page, the books right at each step', async (t) => {
  let stayId
  let bedNo
  await withPage(t, async (page) => {
    // 1. The hospital's cashier admits the patient through 建档 and takes a deposit of 1000.00.
    stayId = await admitInPage(page, NAME, '19660606')

    await page.locator('.filter-condition input').fill(NAME)
    await page.locator('.admission-search').click()
    const row = page.locator('.admission-table .el-table__body tr', { hasText: NAME })
    await row.first().waitFor()
    await row.getByRole('button', { name: '预交款', exact: true }).click()
    const prepay = dialog(page, '预交款管理')
    await prepay.waitFor()
    await prepay.locator('.prepay-receive').click()
    const receive = dialog(page, '收预交款')
    await receive.waitFor()
    await receive.locator('.prepay-amount input').fill('1000')
    await receive.locator('.prepay-amount input').blur()
    await receive.locator('.pub_dialog-ok').click()
    await shown(page, '操作成功')
    await prepay.locator('.prepay-total', { hasText: '预交总额：1000.00元' }).waitFor()
    assert.equal(checkBooks(stayId).prepay, 100000)
  })

  await withPage(t, async (page) => {
    // 2. The nurse assigns a bed from the dialog's own lists: 内科's doctors and nurses.
    bedNo = await assignInPage(page, NAME)
    assert.equal(one(`SELECT bed_status FROM admissions WHERE id = ${stayId}`), '2')
  })
  const bedId = Number(one(`SELECT bed_id FROM admissions WHERE id = ${stayId}`))
  assert.equal(one(`SELECT status FROM ward_beds WHERE id = ${bedId}`), '1')

  // 3. The doctor writes a long-term drug, two temporary services and a nursing order on the
  // doctor station and submits them from now.
  await withPage(t, async (page) => {
    await openInStore(page, doctor, hospital, '/doctor-m/clinical-care')
    await page.locator('.patient-list-panel__search input').fill(NAME)
    await page.locator('.patient-list-panel__search input').press('Enter')
    await page.locator('.patient-row', { hasText: NAME }).click()
    await page.locator('.patient-header', { hasText: NAME }).waitFor()
    const search = page.locator('.stock-search-bar__box input')
    await choose(page, '.order-toolbar__mode', '长期')
    await choose(page, '.stock-search-bar__pharmacy', '住院药房')
    await pickFrom(page, search, DRUG, DRUG)
    const drug = page.locator('.medicine-editor .el-table__body-wrapper tr.el-table__row').first()
    await drug.waitFor()
    // The row's selects: its unit, then its route and its frequency.
    await choose(page, drug.locator('.el-select').nth(1), '口服')
    await choose(page, drug.locator('.el-select').nth(2), '1次/日(qd)')
    // A long-term order's count is the day's, worked out from the dose and the frequency.
    await drug.locator('.medicine-editor__count input:disabled').waitFor()
    await page.locator('.medicine-editor__save').click()
    await shown(page, '保存成功')
    await page.locator('.medicine-editor').waitFor({ state: 'detached' })

    const nursing = page.locator('.nursing-order-dialog')
    await page.locator('.order-bottom-bar__nursing').click()
    await nursing
      .locator('.nursing-order__row', { hasText: '护理级别' })
      .locator('.nursing-order__option', { hasText: '一级护理' })
      .click()
    await nursing.locator('.nursing-order__confirm').click()
    await shown(page, '护理医嘱创建成功')
    await submitListed(page, 2)

    await choose(page, '.order-toolbar__mode', '临时')
    await choose(page, '.stock-search-bar__type', '服务')
    for (const item of ['肌肉注射', '清创缝合术']) {
      await pickFrom(page, search, item, item)
      await page.locator('.service-editor .el-table__row', { hasText: item }).waitFor()
    }
    await page.locator('.service-editor__save').click()
    await shown(page, '保存成功')
    await page.locator('.service-editor').waitFor({ state: 'detached' })
    await submitListed(page, 2)
  })
  const orders = `FROM medical_orders WHERE admission_id = ${stayId}`
  assert.equal(one(`SELECT count(*) || '/' || group_concat(DISTINCT status) ${orders}`), '4/1')

  await withPage(t, async (page) => {
    // The nurse checks the four from the nursing station's order tab.
    await openInStore(page, nurse, hospital, '/nurse-m/nursing-station')
    await page.locator('.patient-list-panel').waitFor()
    await choose(page, '.patient-list-panel__ward', WARD)
    await page.locator('.patient-row', { hasText: NAME }).click()
    await page.locator('.patient-header', { hasText: NAME }).waitFor()
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '医嘱' }).click()
    await page.locator('.order-table .el-table__body-wrapper tbody tr').first().waitFor()
    await page.getByRole('button', { name: '处理', exact: true }).click()
    await page.locator('.pub_dialog-title', { hasText: '医嘱核对' }).waitFor()
    const checks = page.locator('.check-order-table .el-table__body-wrapper tbody tr')
    await checks.nth(3).waitFor()
    for (let i = 0; i < 4; i++) await checks.nth(i).locator('.el-checkbox').click()
    await page.locator('.check-order__pass').click()
    await page.locator('.order-action__primary', { hasText: '核对' }).click()
    await shown(page, '核对通过成功，共 4 条')
  })
  await withPage(t, async (page) => {
    // The pharmacist audits the drug on the inpatient pharmacy station.
    await openPharmacy(page)
    await page.locator('.patient-tree__patient', { hasText: NAME }).click()
    const rows = page.locator('.station-order-list .el-table__body-wrapper tbody tr')
    await rows.first().locator('.station-order-list__pass').click()
    const confirm = page.locator('.el-dialog', { hasText: '审核确认' })
    await confirm.locator('.audit-confirm__ok').click()
    await page.locator('.el-message', { hasText: '审核通过' }).first().waitFor()
    await confirm.waitFor({ state: 'hidden' })
  })
  assert.equal(one(`SELECT status ${orders} AND order_type = 1`), '4')
  const waiting = await storeCall(nurse, hospital, 'POST', `${API}/doctorStation/pageOrderList`, {
    patientId: stayId,
    executeStatus: 4,
    pageSize: 1000,
  })
  const exec = (name) => waiting.list.find((r) => r.orderName === name)?.executeId
  const drugExec = exec(DRUG)
  const injection = exec('肌肉注射')
  const drip = exec('清创缝合术')
  assert.ok(drugExec && injection && drip, JSON.stringify(waiting.list.map((r) => r.orderName)))
  await withPage(t, async (page) => {
    // 批量执行 处理 in the page: the drug, the injection and the nursing order; the second service
    // is left for the sealed stay.
    await openInStore(page, nurse, hospital, '/nurse-m/batch-execution')
    await page.locator('.patient-tree').waitFor()
    await page.locator('.batch-execution__tabs .el-tabs__item', { hasText: '处理' }).click()
    const search = page.locator('.patient-tree__search input')
    await search.fill(NAME)
    await search.press('Enter')
    await page.waitForFunction(() => document.querySelectorAll('.patient-tree__patient').length === 1)
    const rows = page.locator(`.batch-execution__card[data-id="${stayId}"] .el-table__body tbody tr`)
    await page.waitForFunction(
      (sel) => document.querySelectorAll(sel).length === 4,
      `.batch-execution__card[data-id="${stayId}"] .el-table__body tbody tr`,
    )
    await rows.filter({ hasText: '清创缝合术' }).locator('.el-checkbox').click()
    await page.locator('.batch-execution .el-badge__content', { hasText: '3' }).waitFor()
    const sent = page.waitForRequest((r) => r.url().endsWith('/processOrder'))
    await page.locator('.batch-execution__process').click()
    const body = (await sent).postDataJSON()
    assert.deepEqual(
      [...body.executeIds].map(Number).sort((a, b) => a - b),
      [drugExec, injection, exec('一级护理')].map(Number).sort((a, b) => a - b),
    )
    await shown(page, '成功处理3条医嘱')
  })
  const packages = () => Number(one(`SELECT quantity FROM inventory_batch WHERE batch_no = '${BATCH}'`))
  const stocked = packages()
  await withPage(t, async (page) => {
    // The pharmacy prepares the drug with its package's trace code scanned, then dispenses it.
    await openPharmacy(page)
    await page.locator('.patient-tree__tabs .el-radio-button', { hasText: '待调配' }).click()
    await page.locator('.station-filter-bar__count', { hasText: '已选 1 条医嘱' }).waitFor()
    await page.locator('.station-filter-bar__dispatch').click()
    const deploy = page.locator('.batch-deploy')
    await deploy.waitFor()
    const box = deploy.locator('.batch-deploy__scan input')
    await box.fill(CODE)
    await box.press('Enter')
    await deploy.locator('.batch-deploy__counts', { hasText: '已扫 1 码' }).waitFor()
    await deploy.locator('.batch-deploy__ok').click()
    await page.locator('.el-message', { hasText: '调配成功' }).first().waitFor()
    await deploy.waitFor({ state: 'hidden' })

    await page.locator('.patient-tree__tabs .el-radio-button', { hasText: '待发药' }).click()
    await page.locator('.station-order-list .el-table__body-wrapper tbody tr', { hasText: DRUG }).waitFor()
    await page.locator('.station-filter-bar__dispense').click()
    const dialog = page.locator('.el-dialog', { hasText: '确认发药并打印' })
    await dialog.waitFor()
    await dialog.locator('.el-checkbox', { hasText: '全部' }).click()
    await dialog.locator('.batch-dispense__ok').click()
    await page.locator('.el-message', { hasText: '发药成功' }).first().waitFor()
  })
  assert.ok(packages() < stocked, 'the dispensing takes the drug off its batch')
  assert.equal(
    one(
      `SELECT count(*) FROM inpatient_dispense_details WHERE execution_id = ${Number(drugExec)} AND trace_codes LIKE '%${CODE}%'`,
    ),
    '1',
  )
  let books = checkBooks(stayId)
  assert.ok(books.used > 0, 'the processed service is booked')

  await withPage(t, async (page) => {
    // 4. The nurse records the day's vital signs on the 体温 tab and reads them on the sheet;
    // the doctor writes the admission record, a diagnosis and a document.
    await openStay(page, nurse, '/nurse-m/nursing-station')
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '体温' }).click()
    const panel = page.locator('.vital-signs-panel')
    await panel.locator('.vital-signs-panel__add').click()
    const vitals = page.locator('.vital-signs-edit-modal')
    await vitals.locator('.vital-grid').waitFor()
    const row = vitals.locator('.vital-grid__row-8')
    await row.locator('.vital-grid__pulse input').fill('80')
    await row.locator('.vital-grid__tempAxillary input').fill('37.5')
    await vitals.locator('.vital-edit__systolic1 input').fill('120')
    await vitals.locator('.vital-edit__diastolic1 input').fill('80')
    await choose(page, '.vital-edit__nurse', '李晓梅')
    await vitals.locator('.pub_dialog-ok').click()
    await shown(page, '新增成功')
    const today = now().slice(0, 10)
    await panel
      .locator('.vital-signs-panel__list .el-table__row', { hasText: today })
      .filter({ hasText: '120/80' })
      .waitFor()
    await panel.locator('.vital-signs-panel__modes label', { hasText: '视图模式' }).click()
    const sheet = panel.locator('.temperature-sheet')
    await sheet.locator('.bottom-table tr', { hasText: '血压' }).filter({ hasText: '120/80' }).waitFor()
    await sheet.locator('.chart-echarts canvas').waitFor()
  })
  assert.deepEqual(checkBooks(stayId), books)

  await withPage(t, async (page) => {
    // The doctor writes the admission record, adds a diagnosis and writes a document.
    await openStay(page, doctor, '/doctor-m/clinical-care')
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '诊断' }).click()
    await page.locator('.diagnosis-panel__toggle-admission').click()
    await page.locator('.record-section__chiefComplaint textarea').fill('腹泻三天')
    await page.locator('.record-section__save').click()
    await shown(page, '保存成功')
    await page.locator('.diagnosis-panel__toggle-western').click()
    await page.locator('.add-western').click()
    const picker = dialog(page, '选择西医诊断')
    await picker.waitFor()
    await picker.locator('.diagnosis-recommend').click()
    await picker.locator('.diagnosis-search input').fill('原发性高血压')
    await picker.locator('.diagnosis-search input').press('Enter')
    await picker
      .locator('.el-table__body tr', { hasText: '原发性高血压' })
      .first()
      .locator('.el-checkbox')
      .click()
    await picker.getByRole('button', { name: '添加', exact: true }).click()
    await shown(page, '已添加 1 条诊断')
    await page.locator('.western-table .el-table__body-wrapper tr', { hasText: '原发性高血压' }).waitFor()

    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '病历' }).click()
    await page.locator('.emr-panel__editor [data-editor-instance]').waitFor({ state: 'attached' })
    await page.locator('.emr-panel__template').click()
    const templates = page.locator('.el-dialog', { hasText: '选择病历模板' })
    await templates
      .locator('.el-transfer-panel')
      .first()
      .locator('.el-checkbox', { hasText: '首次病程记录' })
      .click()
    await templates.locator('.el-transfer__buttons button').last().click()
    await templates.getByRole('button', { name: '确定' }).click()
    await shown(page, '已创建 1 份病历')
    const body = page.locator('.emr-panel__editor [data-doc-body]:visible')
    await body.getByText(NAME).first().waitFor()
    await body.locator('p', { hasText: '病例特点' }).click()
    await page.keyboard.press('End')
    await page.keyboard.type('腹泻三天')
    await page.locator('.emr-panel__editor [data-command="save"]').click()
    await shown(page, '保存成功')
  })
  assert.equal(
    one(
      `SELECT count(*) FROM emr_documents d JOIN emr_htmls h ON h.emr_id = d.id WHERE d.admission_id = ${stayId} AND h.doc_html LIKE '%腹泻三天%'`,
    ),
    '1',
  )
  assert.deepEqual(checkBooks(stayId), books)

  await withPage(t, async (page) => {
    // 5. The cashier bills a service by hand, sees the fee tabs and seals the stay.
    await openInStore(page, cashier, hospital, '/inpatient-m/settlement')
    const search = page.locator('.patient-list-panel__search input')
    const choosePatient = async (name) => {
      await search.fill(name)
      await search.press('Enter')
      await page.locator('.patient-row', { hasText: name }).click()
      await page.locator('.settlement-page').waitFor()
    }
    const action = (key) => page.locator(`.fee-action-buttons__${key}`)
    const footerTab = (label) =>
      page.locator('.patient-list-panel__tabs .el-radio-button', { hasText: label }).click()
    await choosePatient(NAME)
    // At 1440 × 900 the action row stays inside the frame's card.
    const card = await page.locator('.settlement-page').boundingBox()
    for (const key of ['billing', 'close']) {
      const box = await action(key).boundingBox()
      assert.ok(box && box.x + box.width <= card.x + card.width + 1, `${key} inside the card`)
    }
    await action('billing').click()
    const billing = page.locator('.billing-dialog')
    await billing.waitFor()
    const save = await billing.locator('.billing-dialog__save').boundingBox()
    assert.ok(save && save.y + save.height <= 900, 'the billing footer is on the screen')
    const bill = billing.locator('.billing-dialog__bill').first()
    const time = bill.locator('.billing-dialog__time input')
    await time.click()
    await time.fill(now().slice(0, 16))
    await time.press('Enter')
    await choose(page, '.billing-dialog__bill:nth-of-type(1) .stock-search-bar__type', '服务')
    await pickFrom(page, bill.locator('.drug-search input'), '腹部彩色', '腹部彩色多普勒超声')
    await billing.locator('.billing-dialog__save').click()
    await shown(page, '记账成功')
    await billing.waitFor({ state: 'hidden' })
    books = checkBooks(stayId)
    await page.locator('.settlement-page__tabs .el-tabs__item', { hasText: '按项目汇总' }).click()
    for (const item of ['肌肉注射', '腹部彩色多普勒超声'])
      await page.locator('.settlement-page__content .el-table__row', { hasText: item }).waitFor()

    await action('close').click()
    const settle = page.locator('.settlement-action-dialog')
    await settle.locator('.settlement-action-dialog__submit', { hasText: '封账出院' }).click()
    await shown(page, '封账成功')

    // 6. A processing and a dispensing of the sealed stay are refused, naming the state.
    // The nurse's processing of the second service, in 批量执行 at her own desk.
    await withPage(t, async (desk) => {
      await openInStore(desk, nurse, hospital, '/nurse-m/batch-execution')
      await desk.locator('.patient-tree').waitFor()
      await desk.locator('.batch-execution__tabs .el-tabs__item', { hasText: '处理' }).click()
      await desk.locator('.patient-tree__search input').fill(NAME)
      await desk.locator('.patient-tree__search input').press('Enter')
      const card = desk.locator(`.batch-execution__card[data-id="${stayId}"] .el-table__body tbody tr`)
      await card.filter({ hasText: '清创缝合术' }).waitFor()
      await desk.locator('.batch-execution .el-badge__content', { hasText: '1' }).waitFor()
      const sent = desk.waitForRequest((r) => r.url().endsWith('/processOrder'))
      await desk.locator('.batch-execution__process').click()
      assert.deepEqual([...(await sent).postDataJSON().executeIds].map(Number), [Number(drip)])
      await shown(desk, /该患者已封账，不能处理/)
    })
    const dispensed = await storeCall(pharmacist, hospital, 'POST', `${API}/pharmacyStation/dispenseOrders`, {
      orderIds: [drugExec],
      executeDate: now().slice(0, 10),
    }).catch((e) => e)
    assert.match(String(dispensed?.message ?? dispensed), /该患者已封账，不能发药/)
    assert.deepEqual(checkBooks(stayId), books)

    // 7. 结算: the stay leaves, its bed is free, the refund due stays on the account.
    await footerTab('待结算')
    await choosePatient(NAME)
    await action('settle').click()
    const refund = yuan(books.prepay - books.used)
    await settle.locator('.settlement-action-dialog__refundAmount', { hasText: `¥${refund}` }).waitFor()
    await settle.locator('.settlement-action-dialog__submit', { hasText: '确认结算' }).click()
    await shown(page, '结算成功')
    assert.equal(one(`SELECT inpatient_status || bed_status FROM admissions WHERE id = ${stayId}`), '24')
    assert.equal(one(`SELECT status FROM ward_beds WHERE id = ${bedId}`), '0')
    const due = await account(stayId)
    assert.equal(due.status, 2)
    assert.equal(Number(due.balanceAmount).toFixed(2), refund)
    // 已结算 lists it by its discharge day.
    await footerTab('已结算')
    await page.locator('.patient-row', { hasText: NAME }).waitFor()
    // Each tab lists only its state: the in-hospital 未封账 stays, without the settled one.
    await search.fill('')
    await search.press('Enter')
    await footerTab('未封账')
    await page.locator('.patient-list-panel .patient-row').first().waitFor()
    assert.equal(await page.locator('.patient-row', { hasText: NAME }).count(), 0)
  })
  checkBooks(stayId)

  await withPage(t, async (page) => {
    // 8. The refund paid back through the deposit account: 已退费, 余额 0.00.
    await openInStore(page, cashier, hospital, '/inpatient-m/admission')
    await page.locator('.admission-table').waitFor()
    await page.locator('.filter-condition input').fill(NAME)
    await page.locator('.admission-search').click()
    const row = page.locator('.admission-table .el-table__body tr', { hasText: NAME })
    await row.first().waitFor()
    await row.getByRole('button', { name: '预交款', exact: true }).click()
    const prepay = dialog(page, '预交款管理')
    await prepay.waitFor()
    await prepay.locator('.prepay-refund').click()
    const box = page.locator('.el-message-box', { hasText: '当前预交款可退款金额为' })
    await box.getByRole('button', { name: '确认' }).click()
    await shown(page, '退款成功')
    await prepay.locator('.prepay-balance', { hasText: '余额：0.00元' }).waitFor()
  })
  const paid = await account(stayId)
  assert.equal(paid.status, 3)
  assert.equal(Number(paid.balanceAmount), 0)
  checkBooks(stayId)

  // 9. A new patient takes the freed bed; 召回 is then refused naming the bed and who lies in it.
  await withPage(t, async (page) => {
    const next = await admitInPage(page, NEXT, '19700101')
    assert.equal(await assignInPage(page, NEXT, bedNo), bedNo)
    assert.equal(one(`SELECT bed_id FROM admissions WHERE id = ${next}`), String(bedId))
  })
  await withPage(t, async (page) => {
    await openInStore(page, cashier, hospital, '/inpatient-m/settlement')
    await page.locator('.patient-list-panel__tabs .el-radio-button', { hasText: '已结算' }).click()
    const search = page.locator('.patient-list-panel__search input')
    await search.fill(NAME)
    await search.press('Enter')
    await page.locator('.patient-row', { hasText: NAME }).click()
    await page.locator('.settlement-page').waitFor()
    await page.locator('.fee-action-buttons__recall').click()
    await page
      .locator('.settlement-action-dialog .settlement-action-dialog__submit', { hasText: '确认召回' })
      .click()
    await shown(page, `病房${bedNo}床已由${NEXT}入住，不能召回`)
  })
  assert.equal(one(`SELECT inpatient_status FROM admissions WHERE id = ${stayId}`), '2')
  checkBooks(stayId)
})

test('the ward card names its wards on one line at 1440 × 900', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, cashier, hospital, '/inpatient-m/ward-beds')
    const name = page.locator('.ward-line-name').first()
    await name.waitFor()
    const box = await name.boundingBox()
    const lineHeight = await name.evaluate((e) => parseFloat(getComputedStyle(e).lineHeight) || 22)
    assert.ok(box.height < lineHeight * 1.5, `one line: ${box.height}px`)
    assert.ok(box.width > 60, `not squeezed: ${box.width}px`)
  })
})
