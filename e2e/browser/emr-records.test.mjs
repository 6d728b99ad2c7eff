// The clinical documents panel against the worker's own business server and editor stand-in: a
// doctor creates documents from templates, writes and saves one with the editor's toolbar and
// reads it again; a signed document opens read-only; a nurse writes her own draft only; without
// the editor the panel says so; the lab and checkup pages list by their report states.
import { test, before } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:net'
import { login, routeService, shown, withPage } from './lib.mjs'
import { openInStore, sql } from './login-helpers.mjs'
import { buildSetting } from '../settings.mjs'

// The demo stay with a signed, a rejected (the doctor's) and a nurse's draft document.
const PATIENT = '林秀英'
let doctor
let nurse
let hospital

before(async () => {
  doctor = await login('wangjg')
  nurse = await login('lixm')
  hospital = doctor.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
})

/** The station as `user` with the demo stay chosen and its 病历 tab open. */
async function openDocuments(page, user, path, tab = '病历') {
  await openInStore(page, user, hospital, path)
  await page.locator('.patient-list-panel__search input').fill(PATIENT)
  await page.locator('.patient-list-panel__search-btn').click()
  await page.locator('.patient-row', { hasText: PATIENT }).click()
  await page.locator('.patient-header', { hasText: PATIENT }).waitFor()
  await page.locator('.care-panel__tabs .el-tabs__item', { hasText: tab }).click()
  await page.locator('.emr-panel__group-title', { hasText: '入院文书' }).waitFor()
  await page.locator('.emr-panel__editor [data-editor-instance]').waitFor({ state: 'attached' })
}

const record = (page, name) => page.locator('.emr-panel__record', { hasText: name })
const editorBody = (page) => page.locator('.emr-panel__editor [data-doc-body]:visible')

// The switch is done when the editor shows the chosen document's own page (its title is the
// document's template), not merely some document's body: the earlier one stays visible until then.
async function openRecord(page, name) {
  await record(page, name).first().click()
  await page.locator('.emr-panel__editor [data-doc-code]:visible', { hasText: name }).waitFor()
  await editorBody(page).waitFor()
}

test('a doctor creates from two templates, one without a body; writes, saves and reads it again', async (t) => {
  await withPage(t, async (page) => {
    await openDocuments(page, doctor, '/doctor-m/clinical-care')
    // The signed document opens read-only, without 保存 or 删除.
    await openRecord(page, '入院记录')
    assert.equal(await editorBody(page).getAttribute('contenteditable'), 'false')
    assert.equal(await page.locator('.emr-panel__save').count(), 0)
    assert.equal(await page.locator('.emr-panel__delete').count(), 0)

    await page.locator('.emr-panel__template').click()
    const dialog = page.locator('.el-dialog', { hasText: '选择病历模板' })
    await dialog.waitFor()
    // The template loses its body after the page read the tree, as one changed meanwhile would.
    sql("UPDATE emr_templates SET doc_html = '' WHERE template_code = 'CYJL'")
    for (const name of ['首次病程记录', '出院记录']) {
      await dialog.locator('.el-transfer-panel').first().locator('.el-checkbox', { hasText: name }).click()
    }
    await dialog.locator('.el-transfer__buttons button').last().click()
    await dialog.getByRole('button', { name: '确定' }).click()
    await shown(page, '已创建 1 份病历')
    await shown(page, '以下模板未创建成功：出院记录（模板无正文）')
    await editorBody(page).waitFor()
    assert.equal(await editorBody(page).getAttribute('contenteditable'), 'true')
    assert.match(await editorBody(page).innerText(), new RegExp(PATIENT))

    await editorBody(page).locator('p', { hasText: '病例特点' }).click()
    await page.keyboard.press('End')
    await page.keyboard.type('突发右侧肢体无力')
    await page.locator('.emr-panel__editor [data-command="save"]').click()
    await shown(page, '保存成功')

    await openRecord(page, '入院记录')
    await openRecord(page, '首次病程记录')
    await editorBody(page).getByText('突发右侧肢体无力').waitFor()
    assert.equal(
      sql(
        "SELECT creator_role FROM emr_documents WHERE template_code = 'SCBCJL' AND id = (SELECT max(id) FROM emr_documents)",
      ),
      'DOCTOR',
    )
  })
})

test('a nurse edits her own draft, not the doctor’s', async (t) => {
  await withPage(t, async (page) => {
    await openDocuments(page, nurse, '/nurse-m/nursing-station')
    await openRecord(page, '护理记录')
    assert.equal(await editorBody(page).getAttribute('contenteditable'), 'true')
    await page.locator('.emr-panel__save').waitFor()
    await openRecord(page, '日常病程记录')
    assert.equal(await editorBody(page).getAttribute('contenteditable'), 'false')
    assert.equal(await page.locator('.emr-panel__save').count(), 0)
  })
})

test('without the editor the panel says it did not load', async (t) => {
  // The editor host leads to a port where nothing listens, as with the stand-in stopped.
  const closed = await new Promise((ok) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address()
      probe.close(() => ok(port))
    })
  })
  const host = buildSetting('TORVANEL_EDITOR_HOST')
  routeService(host, `http://127.0.0.1:${closed}`)
  try {
    await withPage(t, async (page) => {
      await openInStore(page, doctor, hospital, '/doctor-m/clinical-care')
      await page.locator('.patient-list-panel__search input').fill(PATIENT)
      await page.locator('.patient-list-panel__search-btn').click()
      await page.locator('.patient-row', { hasText: PATIENT }).click()
      await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '病历' }).click()
      await shown(page, 'HMEditor 未加载，请检查 index.html 中的 CDN 脚本')
    })
  } finally {
    routeService(host, process.env.TORVANEL_EDITOR_ORIGIN ?? host)
  }
})

test('the lab page lists by its report state; the checkup inpatient page opens on 报告单', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, doctor, hospital, '/lab/report/outpatient')
    await page.locator('.patient-list-panel').waitFor()
    const asked = page.waitForRequest(
      (r) => r.url().includes('/pageDoctorStation') && r.postDataJSON()?.labStatus === 3,
    )
    await page.locator('.patient-list-panel__tabs .el-radio-button', { hasText: '检测中' }).click()
    await asked

    // The demo stay's checkups are done and its report signed: 已发布.
    await openInStore(page, doctor, hospital, '/checkup/report/inpatient')
    await page.locator('.patient-list-panel__tabs .el-radio-button', { hasText: '已发布' }).click()
    await page.locator('.patient-list-panel__search input').fill(PATIENT)
    await page.locator('.patient-list-panel__search-btn').click()
    await page.locator('.patient-row', { hasText: PATIENT }).click()
    const tabs = page.locator('.care-panel__tabs .el-tabs__item')
    await page.locator('.care-panel__tabs .el-tabs__item.is-active', { hasText: '报告单' }).waitFor()
    assert.deepEqual(await tabs.allInnerTexts(), ['报告单', '信息'])
    await page.locator('.emr-panel__group-title', { hasText: '入院文书' }).waitFor()
  })
})
