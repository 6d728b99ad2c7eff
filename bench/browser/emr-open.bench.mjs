// How long a doctor waits from a click on a document in the clinical documents panel until it
// stands editable in the editor, in Chromium against the real business server and editor stand-in
// (run through the browser tests' runner, which starts them). Goal: p99 under 500 ms. A figure,
// not a check: the run never fails on the time.
import { test, before } from 'node:test'
import { login, withPage } from '../../e2e/browser/lib.mjs'
import { openInStore } from '../../e2e/browser/login-helpers.mjs'

const ROUNDS = Number(process.env.ROUNDS ?? 20)
let doctor
let hospital

before(async () => {
  doctor = await login('wangjg')
  hospital = doctor.storeList.find((s) => /医院$/.test(s.organizationName ?? ''))
})

test('click to an editable document', async (t) => {
  await withPage(t, async (page) => {
    await openInStore(page, doctor, hospital, '/doctor-m/clinical-care')
    await page.locator('.patient-list-panel__search input').fill('林秀英')
    await page.locator('.patient-list-panel__search-btn').click()
    await page.locator('.patient-row', { hasText: '林秀英' }).click()
    await page.locator('.care-panel__tabs .el-tabs__item', { hasText: '病历' }).click()
    await page.locator('.emr-panel__editor [data-editor-instance]').waitFor({ state: 'attached' })
    const times = []
    for (let i = 0; i < ROUNDS; i++) {
      // The signed document between two openings, so that each opening really changes the editor.
      await page.locator('.emr-panel__record', { hasText: '入院记录' }).click()
      await page.waitForFunction(() => {
        const body = [...document.querySelectorAll('.emr-panel__editor [data-doc-body]')].find(
          (b) => b.offsetParent !== null,
        )
        return body && !body.isContentEditable && !document.querySelector('.emr-panel__save')
      })
      const ms = await page.evaluate(async () => {
        const row = [...document.querySelectorAll('.emr-panel__record')].find((r) =>
          r.textContent.includes('日常病程记录'),
        )
        const start = performance.now()
        row.click()
        await new Promise((done) => {
          const check = () => {
            const body = [...document.querySelectorAll('.emr-panel__editor [data-doc-body]')].find(
              (b) => b.offsetParent !== null,
            )
            if (
              body?.isContentEditable &&
              body.textContent.includes('病情记录') &&
              document.querySelector('.emr-panel__save')
            )
              done()
            else requestAnimationFrame(check)
          }
          check()
        })
        return performance.now() - start
      })
      times.push(ms)
    }
    times.sort((a, b) => a - b)
    const p50 = times[Math.floor(times.length / 2)]
    const p99 = times[Math.min(times.length - 1, Math.floor(times.length * 0.99))]
    console.log(
      `click to editable document, ${ROUNDS} openings: p50 ${p50.toFixed(0)} ms, p99 ${p99.toFixed(0)} ms ` +
        `(goal < 500 ms): ${p99 < 500 ? 'met' : 'missed'}`,
    )
  })
})
