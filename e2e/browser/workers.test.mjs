// The runner's isolation, which lets test files run side by side: two business servers, each on its
// own data, share nothing written, and a page reaches the server its browser is routed to under the
// page's built-in business address (as a parallel worker's page reaches its worker's server).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { buildSetting } from '../settings.mjs'
import { BUSINESS, PAGE_ORIGIN, freshBusiness, login, withPage } from './lib.mjs'

const BUILT_IN = buildSetting('TORVANEL_BUSINESS_SERVER')

const headersOf = (user) => ({
  [user.tokenName]: `${user.tokenPrefix} ${user.token}`,
  'Client-Id': 'merchant',
  Platform: 'WEB',
  'Content-Type': 'application/json',
})

// The department names of the user's institution on the server at `origin`.
async function departments(origin, headers) {
  const res = await fetch(`${origin}/merchant-api/v1/merchant/department/page?pageNum=1&pageSize=500`, {
    headers,
  })
  const body = await res.json()
  if (body.code !== 200) throw new Error(`${origin}: ${body.code} ${body.message}`)
  return body.result.list.map((d) => d.departmentName)
}

async function addDepartment(origin, user, name) {
  const res = await fetch(`${origin}/merchant-api/v1/merchant/department/create`, {
    method: 'POST',
    headers: headersOf(user),
    body: JSON.stringify({
      merchantStoreId: user.storeList[0].id,
      departmentCode: `W${Date.now() % 100000}`,
      departmentName: name,
      userList: [],
    }),
  })
  const body = await res.json()
  assert.equal(body.code, 200, body.message)
}

// The same list as the page sees it: fetched in the page from the built-in address.
async function departmentsInPage(t, user) {
  let names
  await withPage(t, async (page) => {
    await page.goto(`${PAGE_ORIGIN}/harness/index.html`)
    names = await page.evaluate(
      `(${departments})(${JSON.stringify(BUILT_IN)}, ${JSON.stringify(headersOf(user))})`,
    )
  })
  return names
}

test('two business servers side by side share no data, and each page reaches its own', async (t) => {
  const first = { origin: BUSINESS, user: await login('admin'), name: `并行甲${process.pid}` }
  await addDepartment(first.origin, first.user, first.name)
  assert.ok(
    (await departmentsInPage(t, first.user)).includes(first.name),
    'the page reaches the first server',
  )

  const stop = await freshBusiness()
  t.after(stop)
  const second = { origin: BUSINESS, user: await login('admin'), name: `并行乙${process.pid}` }
  assert.notEqual(second.origin, first.origin)
  await addDepartment(second.origin, second.user, second.name)

  const onFirst = await departments(first.origin, headersOf(first.user))
  const onSecond = await departments(second.origin, headersOf(second.user))
  assert.ok(onFirst.includes(first.name) && !onFirst.includes(second.name), onFirst.join(' '))
  assert.ok(onSecond.includes(second.name) && !onSecond.includes(first.name), onSecond.join(' '))

  // A browser started now goes to the second server under the same built-in address.
  assert.deepEqual(await departmentsInPage(t, second.user), onSecond)
})
