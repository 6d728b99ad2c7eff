// Steps in the insurance settlement dialog shared by the tests that settle through it.
import { sleep, THROTTLE_MS } from './login-helpers.mjs'
import { shown } from './lib.mjs'

export const settlementDialog = (page) => page.locator('.el-dialog.chs-settlement')

export { choose } from './lib.mjs'

/** Reads the person by `kind` (read-ecert, read-card, ...) and waits out the reading throttle. */
export async function readPerson(page, kind) {
  await page.locator('.settle-read').click()
  await page.locator(`.settle-read-kinds .${kind}:visible`).click()
  await shown(page, '查询成功')
  await sleep(THROTTLE_MS)
}
