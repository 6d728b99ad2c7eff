// Administration screens against the real business server: a role granted a smaller menu decides
// what its staff member sees at the next login; the server's own rules on roles, departments,
// staff and institutions; suppliers and manufacturers reach the shared lookups.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { login, waitForRoute, withPage, shown } from './lib.mjs'
import { PASSWORD, adminPage, api, okAnswer, open, passwordLogin, session } from './login-helpers.mjs'

const toast = (page, text) => shown(page, text)

test('a role granted a smaller menu is all its staff member sees after logging in', async (t) => {
  const mobile = '13911112222'
  await withPage(t, async (page) => {
    const admin = await adminPage(page, '/sys-m/roles')
    // A new role, created on the page.
    await page.getByText('创建角色').click()
    const dialog = page.locator('.el-dialog', { hasText: '新增角色' })
    await dialog.getByPlaceholder('请输入').first().fill('挂号员')
    await dialog.getByRole('button', { name: '确定' }).click()
    await toast(page, '操作成功')
    await page.locator('.role-line', { hasText: '挂号员' }).click()
    await page.getByText('挂号员权限设置').waitFor()

    // One of the three children of 挂号管理, and 首页: the parent is not stored.
    for (const name of ['首页', '挂号登记']) {
      await page
        .locator('.el-tree-node__content', { hasText: new RegExp(`^${name}$`) })
        .locator('.el-checkbox')
        .click()
    }
    await page.getByRole('button', { name: '保存权限' }).click()
    await toast(page, '权限设置成功')
    const roles = okAnswer(await api(admin, 'GET', '/merchant-api/v1/merchant/role/list'))
    const role = roles.find((r) => r.name === '挂号员')
    const granted = okAnswer(
      await api(admin, 'GET', `/merchant-api/v1/merchant/menu/roleId?roleId=${role.id}`),
    )
    assert.deepEqual(granted.map((m) => m.id).sort(), [101, 103])

    // The staff member and their department; the role is given on the staff page.
    okAnswer(
      await api(admin, 'POST', '/merchant-api/v1/merchant/user/create', {
        userName: '周晓挂',
        mobile,
        gender: 2,
        status: 1,
        jobName: '前台',
        merchantUserEduList: [{ index: 1 }],
        skillTag: [],
        merchantUserDepartmentList: [],
      }),
    )
    const staff = okAnswer(await api(admin, 'GET', `/merchant-api/v1/merchant/user/page?condition=${mobile}`))
      .list[0]
    const store = admin.storeList[0]
    okAnswer(
      await api(admin, 'POST', '/merchant-api/v1/merchant/department/create', {
        merchantStoreId: store.id,
        departmentCode: 'GHK',
        departmentName: '挂号科',
        userList: [String(staff.id)],
      }),
    )
    await open(page, '/sys-m/institution/staff')
    const row = page.locator('.el-table__row', { hasText: mobile })
    await row.getByRole('button', { name: '角色' }).click()
    await page.locator('[data-test=role-select]').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '挂号员' }).click()
    await page
      .locator('.el-dialog', { hasText: '用户角色设置' })
      .getByRole('button', { name: '确定' })
      .click()
    await toast(page, '角色设置成功')

    // A role still in use cannot be deleted.
    const refused = await api(admin, 'POST', `/merchant-api/v1/merchant/role/delete?id=${role.id}`)
    assert.equal(refused.message, '该角色已分配给人员，不能删除')
  })

  await withPage(t, async (page) => {
    await passwordLogin(page, mobile, PASSWORD)
    await waitForRoute(page, '/home')
    const menus = JSON.parse(await session(page, 'HOSPITAL_SYS_MENU'))
    const shape = (nodes) => nodes.map((n) => [n.name, shape(n.children ?? [])])
    assert.deepEqual(shape(menus), [
      ['首页', []],
      ['挂号管理', [['挂号登记', []]]],
    ])
  })
})

test('server rules: administrators stay, departments and roles in use stay, review states are the server’s', async () => {
  const admin = await login('admin')
  const users = okAnswer(await api(admin, 'GET', '/merchant-api/v1/merchant/user/list'))
  const adminUser = users.find((u) => u.adminSign === 1)
  const cases = [
    [
      'the administrator cannot be deleted',
      'POST',
      '/merchant-api/v1/merchant/user/delete',
      { id: adminUser.id },
      '管理员不能删除',
    ],
    [
      'the administrator role cannot be deleted',
      'POST',
      `/merchant-api/v1/merchant/role/delete?id=${okAnswer(await api(admin, 'GET', '/merchant-api/v1/merchant/role/list')).find((r) => r.code === 'admin').id}`,
      undefined,
      '管理员角色不能删除',
    ],
    [
      'an empty grant is refused',
      'POST',
      '/merchant-api/v1/merchant/role/menu/save',
      { roleId: 0, menuId: [] },
      '角色不存在',
    ],
  ]
  for (const [name, method, path, body, message] of cases) {
    const answer = await api(admin, method, path, body)
    assert.notEqual(answer.code, 200, name)
    assert.equal(answer.message, message, name)
  }

  // A department with staff is refused with a clear message.
  const dept = okAnswer(
    await api(admin, 'GET', '/merchant-api/v1/merchant/department/page?pageNum=1&pageSize=100'),
  ).list.find((d) => d.deptMemberNumber > 0)
  if (dept) {
    const answer = await api(admin, 'POST', '/merchant-api/v1/merchant/department/delete', { id: dept.id })
    assert.equal(answer.message, '该科室下仍有人员，不能删除')
  }

  // A whole-record update cannot approve an institution or change its level; the administrator stays a member.
  okAnswer(
    await api(admin, 'POST', '/merchant-api/v1/merchant/store/create', {
      organizationName: '规则测试诊所',
      organizationType: 1,
      address: '浙江省杭州市西湖区',
      contactName: '林志远',
      contactMobile: '13800010001',
      examineStatus: 1,
      hospitalLevel: 3,
      userList: [],
    }),
  )
  const fresh = await login('admin')
  const store = okAnswer(
    await api(fresh, 'GET', '/merchant-api/v1/merchant/store/page?pageNum=1&pageSize=100'),
  ).list.find((s) => s.organizationName === '规则测试诊所')
  assert.equal(store.examineStatus, 0)
  assert.equal(store.hospitalLevel, 1)
  assert.ok(store.userList.includes(String(adminUser.id)))
  okAnswer(
    await api(fresh, 'POST', '/merchant-api/v1/merchant/store/update', {
      ...store,
      examineStatus: 1,
      medicalStatus: 1,
      userList: [],
    }),
  )
  const after = okAnswer(
    await api(fresh, 'GET', '/merchant-api/v1/merchant/store/page?pageNum=1&pageSize=100'),
  ).list.find((s) => s.id === store.id)
  assert.equal(after.examineStatus, 0)
  assert.equal(after.medicalStatus, 0)
  assert.ok(after.userList.includes(String(adminUser.id)))
})

test('a supplier and a manufacturer created on their pages are found by the shared lookups', async (t) => {
  await withPage(t, async (page) => {
    const admin = await adminPage(page, '/sys-m/supplier')
    await page.getByRole('button', { name: '新增' }).click()
    const supplier = page.locator('.el-dialog', { hasText: '新增供货商' })
    await supplier
      .locator('.el-form-item', { hasText: '供货商全称' })
      .locator('input')
      .fill('杭州测试医药有限公司')
    await supplier.locator('.el-form-item', { hasText: '分类' }).locator('.el-select').click()
    await page.locator('.el-select-dropdown__item:visible').first().click()
    await supplier.locator('.el-form-item', { hasText: '联系人' }).locator('input').fill('吴经理')
    await supplier.locator('.el-form-item', { hasText: '手机号' }).locator('input').fill('13700001234')
    await supplier.getByRole('button', { name: '确定' }).click()
    await toast(page, '新增成功')

    await open(page, '/sys-m/enterprise')
    await page.getByRole('button', { name: '新增' }).click()
    const maker = page.locator('.el-dialog', { hasText: '新增生产企业' })
    await maker
      .locator('.el-form-item', { hasText: '企业名称' })
      .locator('input')
      .fill('浙江测试制药股份有限公司')
    await maker.locator('.el-form-item', { hasText: '产地' }).locator('.el-select').click()
    await page.locator('.el-select-dropdown__item:visible').first().click()
    await maker.getByRole('button', { name: '确定' }).click()
    await toast(page, '新增成功')

    const providers = okAnswer(
      await api(admin, 'GET', '/merchant-api/v1/provider/page?pageNum=1&pageSize=10000'),
    )
    assert.ok(providers.list.some((p) => p.providerName === '杭州测试医药有限公司'))
    const makers = okAnswer(
      await api(
        admin,
        'GET',
        `/merchant-api/v1/manufacturer/search?condition=${encodeURIComponent('测试制药')}`,
      ),
    )
    assert.deepEqual(
      makers.map((m) => m.enterpriseName),
      ['浙江测试制药股份有限公司'],
    )
    // The name of an existing manufacturer stays as created.
    const made = okAnswer(await api(admin, 'GET', '/merchant-api/v1/manufacturer/page?pageNum=1&pageSize=5'))
      .list[0]
    okAnswer(
      await api(admin, 'POST', '/merchant-api/v1/manufacturer/update', { ...made, enterpriseName: '改名' }),
    )
    const again = okAnswer(await api(admin, 'GET', '/merchant-api/v1/manufacturer/page?pageNum=1&pageSize=5'))
      .list[0]
    assert.equal(again.enterpriseName, '浙江测试制药股份有限公司')
  })
})

test('an institution is created with its place picked on the map, then its outpatient settings are kept', async (t) => {
  await withPage(t, async (page, problems) => {
    const admin = await adminPage(page, '/sys-m/institution/institution-m')
    await page.locator('[data-test=store-card]').first().waitFor()
    await page.getByText('添加新机构').click()
    const editor = page.locator('.el-dialog', { hasText: '新增机构' })
    await editor.locator('.el-form-item', { hasText: '机构名称' }).locator('input').fill('安康城北诊所')
    await editor.locator('.el-form-item', { hasText: '机构类型' }).locator('.el-select').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '诊所' }).click()

    // The picker warns until a place is chosen, and stays open.
    await editor.locator('[data-test=open-map]').click()
    const picker = page.locator('.el-dialog', { hasText: '选择店铺位置' })
    await picker.locator('#myContainer[data-map=grid]').waitFor()
    await picker.getByRole('button', { name: '确定' }).click()
    await toast(page, '请先选择位置')
    assert.ok(await picker.isVisible())

    // A click reverse-geocodes the point; a search then picks a named place.
    await picker.locator('#myContainer').click({ position: { x: 300, y: 200 } })
    await page.waitForFunction(() =>
      /浙江省杭州市/.test(document.querySelector('[data-test=map-address]')?.textContent ?? ''),
    )
    await picker.getByPlaceholder('请输入关键字').fill('拱宸')
    await page.locator('.el-autocomplete-suggestion li:visible', { hasText: '拱宸桥' }).click()
    await picker.locator('[data-test=map-address]', { hasText: '浙江省杭州市拱墅区桥弄街拱宸桥' }).waitFor()
    assert.match(
      await picker.locator('[data-test=map-address]').innerText(),
      /经度：120\.1421, 纬度：30\.3195/,
    )
    await picker.getByRole('button', { name: '确定' }).click()
    await picker.waitFor({ state: 'hidden' })
    assert.equal(
      await editor.locator('.el-form-item', { hasText: '机构地址' }).locator('input').inputValue(),
      '浙江省杭州市拱墅区桥弄街拱宸桥',
    )

    await editor.locator('.el-form-item', { hasText: '联系人' }).first().locator('.el-select').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: '林志远' }).click()
    assert.equal(
      await editor.locator('.el-form-item', { hasText: '联系电话' }).locator('input').inputValue(),
      '13800010001',
    )
    await editor.getByRole('button', { name: '确定' }).click()
    await toast(page, '新增成功')

    // The new card waits for review: its editor and interface actions are disabled.
    const card = page.locator('[data-test=store-card]', { hasText: '安康城北诊所' })
    await card.getByText('(审核中)').waitFor()
    assert.ok(await card.locator('.actions .el-button').nth(0).isDisabled())
    assert.ok(await card.locator('.actions .el-button').nth(3).isDisabled())

    await card.locator('.actions .el-button').nth(1).click()
    const settings = page.locator('.el-dialog', { hasText: '门诊设置' })
    await settings.getByText('两天').click()
    await settings.getByText('不显示').click()
    await settings.getByText('不可提交').click()
    await settings.getByRole('button', { name: '确定' }).click()
    await toast(page, '设置成功')

    const fresh = await login('admin')
    const store = okAnswer(
      await api(fresh, 'GET', '/merchant-api/v1/merchant/store/page?pageNum=1&pageSize=100'),
    ).list.find((s) => s.organizationName === '安康城北诊所')
    assert.equal(store.province, '浙江省')
    assert.equal(store.area, '拱墅区')
    assert.equal(Number(store.longitude), 120.1421)
    const setting = okAnswer(
      await api(
        fresh,
        'GET',
        `/merchant-api/v1/merchant/outpatient/setting/info?merchantStoreId=${store.id}`,
      ),
    )
    assert.equal(setting.prescriptionModifyTimeScope, 2)
    assert.equal(setting.prescriptionPrintShowPrice, false)
    assert.equal(setting.prescriptionInventoryNotEnough, false)
    void admin
    assert.deepEqual(
      problems.filter((p) => /loader\.js|AMap/.test(p)),
      [],
    )
  })
})

test('service catalogue: the server issues the code and keeps it; the platform catalogue is searched by keyword', async () => {
  const admin = await login('admin')
  const [row] = okAnswer(
    await api(
      admin,
      'GET',
      `/dict-api/v1/medical/service/platform/search?condition=${encodeURIComponent('血常规')}`,
    ),
  )
  assert.equal(row.secondLevelPrice, 20)
  okAnswer(
    await api(admin, 'POST', '/goods-api/v1/medical/service/save', {
      category: 2,
      projectName: row.projectName,
      financeType: '0302',
      projectType: '030201',
      sampleType: '血液',
      price: 25,
      priceUnit: '次',
      costPrice: 10,
      costPriceUnit: '次',
      projectOwnership: '1',
      firstLevelPrice: row.firstLevelPrice,
      secondLevelPrice: row.secondLevelPrice,
      thirdLevelPrice: row.thirdLevelPrice,
      status: 1,
    }),
  )
  const list = okAnswer(
    await api(admin, 'GET', '/goods-api/v1/medical/service/page?category=2&pageNum=1&pageSize=20'),
  ).list
  const saved = list.find((s) => s.projectName === '血常规')
  assert.match(saved.projectCode, /^JY\d{6}$/)
  okAnswer(
    await api(admin, 'POST', '/goods-api/v1/medical/service/update', {
      ...saved,
      projectCode: 'X1',
      price: 30,
    }),
  )
  const again = okAnswer(
    await api(admin, 'GET', `/goods-api/v1/medical/service/detail?category=2&id=${saved.id}`),
  )
  assert.deepEqual([again.projectCode, again.price], [saved.projectCode, 30])
  const bad = await api(admin, 'POST', '/goods-api/v1/medical/service/save', {
    category: 2,
    projectName: '',
    price: 1,
  })
  assert.equal(bad.message, '请输入项目名称')
})
