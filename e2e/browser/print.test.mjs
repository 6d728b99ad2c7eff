// Printing a sheet the way the charging desk and the doctor station do: a button with the print
// directive sends the template's root element to the print frame, and that frame, printed by
// Chromium to PDF, must read as the sheet a pharmacy or clinic hands out, on the right paper, in
// a real Chinese font. The page is a small fixture written here and served by Vite's dev server;
// it needs neither the page server nor the business server.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { createServer as netServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createServer } from 'vite'
import vue from '@vitejs/plugin-vue'
import { withPage } from './lib.mjs'
import { printedFrame, run, sheetPdfText, squash } from './printed.mjs'

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

const FIXTURE_HTML = `<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>print fixture</title></head>
<body><div id="app"></div><script type="module" src="/print-fixture.js"></script></body></html>`

// Mounts one template, filled from a realistic visit, beside a button that prints it by its id.
const FIXTURE_MAIN = `
import { createApp, h, withDirectives, resolveDirective } from 'vue'
import print from 'vue3-print-nb'
import PrintWest from '@/front-desk/components/print/PrintWest.vue'
import PrintRecord from '@/front-desk/components/print/PrintRecord.vue'

sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 7, organizationName: '康宁社区诊所' }))
const userData = {
  outpatientCode: 'MZ202612150007',
  clinicTime: '2026-12-15 09:12:30',
  patient: { name: '李秀兰', gender: 2, age: '46', mobile: '13800138000', address: '城关镇东街12号' },
}
const caseContent = {
  chiefComplaint: '咳嗽咳痰3天', presentHistory: '受凉后出现咳嗽，伴少量白痰',
  diagnosis: '急性支气管炎', weight: '58.5', temperature: '37.6', pulse: 88, breathing: 20,
  minMmHg: 125, maxMmHg: 82, pastHistory: '高血压病史5年', familyHistory: '无',
}
const recordData = { dateTime: '2026-12-15 09:12:30', departmentName: '内科', insuranceTypeName: '职工医保', visitStatus: 1, caseContent }
const sheets = {
  west: [PrintWest, {
    userData, recordData, showMoney: true,
    printData: { totalPrice: 32.5, projectList: [
      { projectName: '阿莫西林胶囊', spec: '0.25g*24粒', count: 2, countUnit: '盒', dose: 0.5, contentUnit: 'g', approach: '口服', frequency: '3次/日(tid)', days: 5, remark: '饭后' },
      { projectName: '复方甘草片', spec: '100片', count: 1, countUnit: '瓶', dose: 2, contentUnit: '片', approach: '口服', frequency: '3次/日(tid)', days: 0 },
    ] },
  }],
  record: [PrintRecord, { userData, printData: { caseType: 1, caseContent, doctorName: '王建国', departmentName: '内科' } }],
}
const id = new URLSearchParams(location.search).get('sheet')
const [component, props] = sheets[id]
const app = createApp({
  render: () => h('div', [
    withDirectives(h('button', { id: 'print' }, '打印'), [[resolveDirective('print'), { id, popTitle: '打印' }]]),
    h(component, props),
  ]),
})
app.use(print)
app.mount('#app')
`

const freePort = () =>
  new Promise((res, rej) => {
    const s = netServer()
    s.on('error', rej)
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address()
      s.close(() => res(port))
    })
  })

// The fixture's page and module are served from memory; the templates come from web/ as the
// application builds them.
const fixture = {
  name: 'print-fixture',
  resolveId: (id) => (id === '/print-fixture.js' ? '\0print-fixture.js' : undefined),
  load: (id) => (id === '\0print-fixture.js' ? FIXTURE_MAIN : undefined),
  configureServer(server) {
    server.middlewares.use('/print-fixture.html', async (req, res) => {
      res.setHeader('Content-Type', 'text/html; charset=utf-8')
      res.end(await server.transformIndexHtml(req.originalUrl ?? req.url, FIXTURE_HTML))
    })
  },
}

let server
let work
let origin
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'torvanel-print-'))
  const port = await freePort()
  server = await createServer({
    configFile: false,
    root: join(repo, 'web'),
    publicDir: false,
    cacheDir: join(work, '.vite'),
    logLevel: 'error',
    plugins: [vue(), fixture],
    resolve: { alias: { '@': join(repo, 'web') } },
    server: { host: '127.0.0.1', port, strictPort: true },
    optimizeDeps: { entries: [], include: ['vue', 'vue3-print-nb', 'moment'] },
  })
  await server.listen()
  origin = `http://127.0.0.1:${port}`
})
after(async () => {
  await server?.close()
  if (work) await rm(work, { recursive: true, force: true })
})

/**
 * The fonts Chromium drew the sheet's text with, as family name -> glyph count. Skia writes CJK
 * OpenType fonts into a PDF as unnamed Type 3 outlines, so the fonts are read from the renderer.
 */
async function renderedFonts(sheet) {
  const cdp = await sheet.context().newCDPSession(sheet)
  await cdp.send('DOM.enable')
  await cdp.send('CSS.enable')
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 })
  const { nodeIds } = await cdp.send('DOM.querySelectorAll', { nodeId: root.nodeId, selector: 'body *' })
  const used = {}
  for (const nodeId of nodeIds) {
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
    for (const f of fonts) used[f.familyName] = (used[f.familyName] ?? 0) + f.glyphCount
  }
  await cdp.detach()
  return used
}

/** The frame printed to PDF by Chromium, with what poppler reads out of it and the fonts drawn. */
async function toPdf(page, html, name) {
  const file = join(work, `${name}.pdf`)
  let fonts = {}
  const text = await sheetPdfText(page, html, file, async (sheet) => (fonts = await renderedFonts(sheet)))
  const { stdout: info } = await run('pdfinfo', [file])
  return { text, info, fonts }
}

const cases = [
  {
    sheet: 'west',
    paper: /\(A5\)/,
    texts: [
      '康宁社区诊所 门诊西医处方笺',
      '处方号：MZ202612150007',
      '姓名：李秀兰',
      '性别：女',
      '年龄：46岁',
      '单位或地址：城关镇东街12号',
      '诊断：急性支气管炎',
      'Rp：',
      '阿莫西林胶囊',
      '用法： 0.5g 口服 3次/日(tid) 5天 饭后',
      '审核调配药师',
      '叁拾贰元伍角(￥：32.5)',
      '处方当日有效',
    ],
    absent: ['0天'],
  },
  {
    sheet: 'record',
    paper: /\(A4\)/,
    texts: [
      '康宁社区诊所西医门诊病历',
      '门诊号：MZ202612150007',
      '生命体征：体温37.6℃，脉搏88次/分，呼吸20次/分， 血压125/82mmHg， 体重58.5kg',
      '既往史：高血压病史5年',
      '医生：王建国',
    ],
    absent: ['望闻问切'],
  },
]

for (const c of cases) {
  test(`the "${c.sheet}" sheet prints through the print directive with its Chinese text`, async (t) => {
    await withPage(t, async (page, problems) => {
      await page.goto(`${origin}/print-fixture.html?sheet=${c.sheet}`)
      await page.locator(`#${c.sheet}`).waitFor()
      const html = await printedFrame(page, () => page.click('#print'))
      assert.match(html, new RegExp(`id="${c.sheet}"`))
      const pdf = await toPdf(page, html, c.sheet)
      assert.match(pdf.info, /Pages:\s+1\b/, pdf.info)
      assert.match(pdf.info, c.paper, pdf.info)
      for (const want of c.texts)
        assert.ok(pdf.text.includes(squash(want)), `missing "${want}" in ${pdf.text}`)
      for (const no of c.absent) assert.ok(!pdf.text.includes(squash(no)), `unexpected "${no}"`)
      // Every glyph came from the CJK fonts: a character they lack would be drawn by another
      // family (or as a box), and without the fonts installed none of them appears at all.
      const families = Object.keys(pdf.fonts)
      assert.ok(families.length > 0, 'no fonts reported')
      for (const f of families)
        assert.match(f, /^Noto (Serif|Sans) CJK/, `drawn in ${f}: ${JSON.stringify(pdf.fonts)}`)
      assert.deepEqual(problems, [])
    })
  })
}
