// The pharmacy and warehouse settings pages against the real business server: a 中药房 created and
// edited on the page, a warehouse that names no institution, a pharmacy that still holds stock.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { choose, withPage, shown } from './lib.mjs'
import { adminPage, api, okAnswer } from './login-helpers.mjs'

// The store editors offer the login's institutions, which the login page keeps in the session.
async function storesPage(page, path) {
  const admin = await adminPage(page, path)
  await page.evaluate(
    (list) => sessionStorage.setItem('MERCHANT_SHOP_LIST', JSON.stringify(list)),
    admin.storeList,
  )
  return admin
}
const toast = (page, text) => shown(page, text)
const item = (dialog, label) =>
  dialog.locator('.el-form-item', { has: dialog.page().getByText(label, { exact: true }) })

async function search(page, placeholder, text) {
  await page.getByPlaceholder(placeholder).fill(text)
  await page.getByRole('button', { name: '查询' }).click()
}

test('a 中药房 is created with the 中草药 class and edited with its stored scope kept', async (t) => {
  await withPage(t, async (page) => {
    const admin = await storesPage(page, '/pharmacy-m/pharmacy')
    const classes = okAnswer(await api(admin, 'GET', '/dict-api/v1/project/class/list'))
    const finance = classes.flatMap((type) => type.children ?? [])
    const herb = finance.find((c) => c.dictName === '中草药')
    const other = finance.find((c) => c.dictName === '中药饮片')
    assert.ok(herb && other, 'the class tree holds 中草药 and 中药饮片')

    await page.locator('.pharmacy-setting__table').waitFor()
    await page.getByRole('button', { name: '新增' }).click()
    const dialog = page.locator('.el-dialog', { hasText: '新增药房' })
    await item(dialog, '药房名称').locator('input').fill('草药二房')
    await item(dialog, '负责人').locator('input').fill('林草生')
    await item(dialog, '联系电话').locator('input').fill('13800029999')
    // A new pharmacy starts on the current institution.
    await item(dialog, '所属机构').getByText(admin.storeList[0].organizationName).waitFor()
    await choose(page, item(dialog, '药房类型'), '中药房')
    const scope = item(dialog, '经营范围')
    await scope.getByText('中草药').waitFor()
    assert.equal(await scope.locator('.el-checkbox').count(), 0)
    await dialog.locator('.pub_dialog-ok').click()
    await toast(page, '新增成功')
    await dialog.waitFor({ state: 'hidden' })

    const created = okAnswer(
      await api(
        admin,
        'GET',
        `/goods-api/v1/pharmacy/page?pharmacy=${encodeURIComponent('草药二房')}&pageNum=1&pageSize=10`,
      ),
    ).list[0]
    assert.equal(String(created.category), '2')
    assert.equal(created.businessScope, String(herb.value))

    // A scope stored with a trailing comma and a second class is kept as it is by an edit.
    okAnswer(
      await api(admin, 'POST', '/goods-api/v1/pharmacy/update', {
        ...created,
        businessScope: `${herb.value},${other.value},`,
      }),
    )
    await search(page, '编号、名称', '草药二房')
    const row = page.locator('.pharmacy-setting__table tbody tr', { hasText: '草药二房' })
    await row.getByText('中药房').waitFor()
    await row.getByRole('button', { name: '修改' }).click()
    const edit = page.locator('.el-dialog', { hasText: '修改药房' })
    await item(edit, '经营范围').getByText('中草药').waitFor()
    // The kind of an existing pharmacy is fixed.
    await item(edit, '药房类型')
      .locator('.el-select.is-disabled, .el-select__wrapper.is-disabled')
      .first()
      .waitFor()
    await item(edit, '地址').locator('textarea').fill('中医馆一层')
    await edit.locator('.pub_dialog-ok').click()
    await toast(page, '修改成功')
    const edited = okAnswer(
      await api(
        admin,
        'GET',
        `/goods-api/v1/pharmacy/page?pharmacy=${created.pharmacyCode}&pageNum=1&pageSize=10`,
      ),
    ).list[0]
    assert.equal(edited.address, '中医馆一层')
    assert.deepEqual(String(edited.businessScope).split(',').filter(Boolean), [
      String(herb.value),
      String(other.value),
    ])
  })
})

test('a new warehouse must have its institution chosen, on the page and at the server', async (t) => {
  await withPage(t, async (page) => {
    const admin = await storesPage(page, '/storage-m/store')
    const saves = []
    page.on('request', (r) => {
      if (r.url().includes('/warehouse/save')) saves.push(r.url())
    })
    await page.locator('.store-management__table tbody tr').first().waitFor()
    await page.getByRole('button', { name: '新增' }).click()
    const dialog = page.locator('.el-dialog', { hasText: '新增仓库' })
    await item(dialog, '仓库名称').locator('input').fill('后勤二库')
    await item(dialog, '仓管员').locator('input').fill('周库')
    await item(dialog, '联系电话').locator('input').fill('13800028888')
    await dialog.locator('.pub_dialog-ok').click()
    await item(dialog, '所属机构').getByText('请选择所属机构', { exact: true }).last().waitFor()
    assert.equal(await item(dialog, '所属机构').locator('.el-form-item__error').innerText(), '请选择所属机构')
    assert.deepEqual(saves, [])

    const refused = await api(admin, 'POST', '/goods-api/v1/warehouse/save', {
      warehouseName: '后勤二库',
      warehouseType: '1',
      managerContact: '周库',
      managerContactPhone: '13800028888',
    })
    assert.notEqual(refused.code, 200)
    assert.equal(refused.message, '请选择所属机构')
  })
})

test('deleting a pharmacy that holds stock shows the server refusal, not a cancel', async (t) => {
  await withPage(t, async (page) => {
    const admin = await storesPage(page, '/pharmacy-m/pharmacy')
    const pharmacies = okAnswer(
      await api(admin, 'GET', '/goods-api/v1/pharmacy/page?pageNum=1&pageSize=100'),
    ).list
    let stocked
    for (const p of pharmacies) {
      const batches = okAnswer(
        await api(admin, 'GET', `/goods-api/v1/pharmacy/inventory/search?pharmacyId=${p.id}`),
      )
      const list = Array.isArray(batches) ? batches : (batches?.list ?? [])
      if (list.length) {
        stocked = p
        break
      }
    }
    assert.ok(stocked, 'a seeded pharmacy holds stock')

    await search(page, '编号、名称', stocked.pharmacyCode)
    const row = page.locator('.pharmacy-setting__table tbody tr', { hasText: stocked.pharmacyName })
    await row.getByRole('button', { name: '删除' }).click()
    const box = page.locator('.el-message-box', { hasText: '确认要删除此药房吗？删除后将无法恢复' })
    await box.getByText('删除药房').waitFor()
    await box.getByRole('button', { name: '确认' }).click()
    await page.locator('.el-message--error', { hasText: '该药房尚有库存，不能删除' }).waitFor()
    assert.equal(await page.locator('.el-message', { hasText: '取消删除' }).count(), 0)
    const still = okAnswer(
      await api(
        admin,
        'GET',
        `/goods-api/v1/pharmacy/page?pharmacy=${stocked.pharmacyCode}&pageNum=1&pageSize=10`,
      ),
    )
    assert.equal(still.total, 1)
  })
})
