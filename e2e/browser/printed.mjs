// Print sheets in the browser tests: the document the print directive writes into its print frame,
// and a sheet printed to PDF by Chromium with the text poppler reads out of it.
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'

export const run = promisify(execFile)

/** The text without any white space (pdftotext breaks lines where the sheet's cells end). */
export const squash = (s) => s.replace(/\s+/g, '')

/**
 * Runs `click` (which presses a print button) and returns the document the directive wrote into
 * its print frame, taken as soon as the frame is in the page (the directive writes it in the same
 * task and removes the frame once printed).
 */
export async function printedFrame(page, click) {
  await page.evaluate(() => {
    window.__printed = new Promise((resolveFrame) => {
      new MutationObserver((records, observer) => {
        for (const r of records)
          for (const n of r.addedNodes)
            if (n.tagName === 'IFRAME' && n.contentDocument?.body?.children.length) {
              observer.disconnect()
              resolveFrame('<!DOCTYPE html>' + n.contentDocument.documentElement.outerHTML)
            }
      }).observe(document.body, { childList: true })
    })
  })
  await click()
  return page.evaluate(() => window.__printed)
}

/**
 * Prints `html` to the PDF `file` in a page of its own; `inspect(sheet)` may read the rendered
 * sheet before it closes. Answers the PDF's text with the white space taken out.
 */
export async function sheetPdfText(page, html, file, inspect = async () => undefined) {
  const sheet = await page.context().newPage()
  await sheet.setContent(html, { waitUntil: 'load' })
  await sheet.evaluate(() => document.fonts.ready)
  await inspect(sheet)
  await sheet.pdf({ path: file, preferCSSPageSize: true, printBackground: true })
  await sheet.close()
  const { stdout } = await run('pdftotext', ['-enc', 'UTF-8', file, '-'])
  return squash(stdout)
}
