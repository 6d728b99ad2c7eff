// The document editor stand-in as the page meets it: loaded from the editor host under the page's
// own policy, styled without a single refused style, editing for real through its toolbar, and
// keeping hostile document HTML inert.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { PAGE_ORIGIN, waitForRoute, withPage } from './lib.mjs'

const CODE = 'RYJL'
const TEMPLATE =
  '<h2>入院记录</h2><p>姓名：<span data-key="patientName"></span> 床号：<span data-key="bedNo"></span></p>' +
  '<p class="free">主诉：</p>'

async function openEditor(page) {
  await page.goto(`${PAGE_ORIGIN}/index.html`)
  await waitForRoute(page, '/login')
  await page.waitForFunction(() => Boolean(window.HMEditorLoader))
  await page.evaluate(async () => {
    const box = document.createElement('div')
    box.id = 'editorContainer_e2e'
    // Above the login page, which would take the clicks otherwise.
    Object.assign(box.style, {
      position: 'fixed',
      top: '0',
      left: '0',
      width: '800px',
      height: '400px',
      zIndex: '9999',
    })
    document.body.prepend(box)
    window.__commands = []
    const editor = await window.HMEditorLoader.createEditorAsync({
      container: '#editorContainer_e2e',
      id: 'emrEditorInstance_e2e',
    })
    editor.onToolbarCommandComplete = (command) => window.__commands.push(command)
  })
}

const call = (page, fn, ...args) =>
  page.evaluate(
    ([fn, args]) => {
      const editor = window.HMEditorLoader.getInstance('emrEditorInstance_e2e')
      return editor ? editor[fn](...args) : 'no instance'
    },
    [fn, args],
  )
// The policy's reports among the page's problems (a refused style or handler), shortened.
const refused = (problems) =>
  problems.filter((p) => /Content Security Policy/i.test(p)).map((p) => p.slice(0, 60))
const body = (page) => page.locator(`[data-doc-body="${CODE}"]`)

test('create, fill, type, format, save and read back; read-only locks; destroy removes', async (t) => {
  await withPage(t, async (page, problems) => {
    await openEditor(page)
    await call(page, 'setDocContent', {
      code: CODE,
      docTplName: '入院记录',
      docContent: TEMPLATE,
      data: [
        { keyCode: 'patientName', keyValue: '周建' },
        { keyCode: 'bedNo', keyValue: 12 },
      ],
    })
    assert.equal(await body(page).locator('[data-key="patientName"]').textContent(), '周建')
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.querySelector('[role="toolbar"]')).display),
      'flex',
    )

    await body(page).locator('p.free').click()
    await page.keyboard.press('End')
    await page.keyboard.type('头痛三天')
    await page.keyboard.press('Shift+Home')
    await page.locator('[data-command="bold"]').click()
    await page.locator('[data-command="save"]').click()
    assert.deepEqual(await page.evaluate(() => window.__commands), ['bold', 'save'])

    const [read] = await call(page, 'getDocContent', CODE)
    assert.match(read.html, /<b>主诉：头痛三天<\/b>|<b>[^<]*头痛三天<\/b>/)
    assert.deepEqual(read.data, [
      { keyCode: 'patientName', keyValue: '周建' },
      { keyCode: 'bedNo', keyValue: '12' },
    ])
    await page.locator('[data-command="undo"]').click()
    assert.doesNotMatch((await call(page, 'getDocContent', CODE))[0].html, /<b>/)

    await call(page, 'setDocReadOnly', CODE, true)
    assert.equal(await body(page).getAttribute('contenteditable'), 'false')
    assert.equal(await page.locator('[data-command="bold"]').isDisabled(), true)
    await body(page).click({ force: true })
    await page.keyboard.type('不应写入')
    assert.doesNotMatch((await call(page, 'getDocContent', CODE))[0].html, /不应写入/)
    await call(page, 'setDocReadOnly', CODE, false)
    assert.equal(await body(page).getAttribute('contenteditable'), 'true')

    // A missing document or instance answers nothing; a missing container rejects.
    assert.deepEqual(await call(page, 'getDocContent', 'NONE'), [])
    const missing = await page.evaluate(() =>
      window.HMEditorLoader.createEditorAsync({ container: '#nowhere', id: 'x' }).then(
        () => 'created',
        (e) => `rejected: ${e.message}`,
      ),
    )
    assert.match(missing, /^rejected/)
    assert.equal(
      await page.evaluate(() => window.HMEditorLoader.destroyEditor('emrEditorInstance_e2e')),
      true,
    )
    assert.equal(await page.locator('[data-editor-instance]').count(), 0)
    assert.equal(await call(page, 'getDocContent', CODE), 'no instance')
    assert.equal(
      await page.evaluate(() => window.HMEditorLoader.destroyEditor('emrEditorInstance_e2e')),
      false,
    )
    assert.deepEqual(refused(problems), [])
  })
})

test('hostile document HTML stays inert', async (t) => {
  await withPage(t, async (page, problems) => {
    await openEditor(page)
    const hostile =
      '<p>正文</p><script>window.__pwned = "script"</script>' +
      '<img src="/nowhere.png" onerror="window.__pwned = \'img\'">' +
      '<a href=" JaVaScript:window.__pwned = \'link\'">链接</a>' +
      '<svg><script>window.__pwned = "svg"</script><a href="javascript:1">x</a></svg>' +
      '<iframe srcdoc="<script>parent.__pwned = 1</script>"></iframe>' +
      '<p style="color: red" onclick="window.__pwned = \'click\'">点我</p><style>p { color: red }</style>'
    await call(page, 'setDocContent', { code: CODE, docContent: hostile })
    // Parsing the content apart, the browser reports the handlers and styles the page's policy
    // refuses there; none of them reaches the page, so nothing is refused after this point.
    const parsed = problems.length
    // The image's failed load has fired by the time its error is in the performance log.
    await page.waitForFunction(() =>
      performance.getEntriesByType('resource').some((e) => e.name.endsWith('/nowhere.png')),
    )
    await body(page).getByText('点我').click()
    await body(page).getByText('链接').click()
    const inside = await body(page).evaluate((el) => ({
      scripts: el.querySelectorAll('script, style, iframe').length,
      handlers: [...el.querySelectorAll('*')].some((n) =>
        [...n.attributes].some((a) => /^on|^style$/i.test(a.name) || /javascript:/i.test(a.value)),
      ),
      text: el.textContent,
    }))
    assert.deepEqual(inside, { scripts: 0, handlers: false, text: '正文链接x点我' })
    assert.equal(await page.evaluate(() => window.__pwned), undefined)
    assert.deepEqual(refused(problems.slice(parsed)), [])
  })
})
