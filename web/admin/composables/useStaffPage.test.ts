import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { FormInstance } from 'element-plus'

const api = vi.hoisted(() => ({
  createUser: vi.fn(),
  deleteUser: vi.fn(),
  exportMerchantUsers: vi.fn(),
  getUserDetail: vi.fn(),
  getUserPage: vi.fn(),
  searchStoreDepts: vi.fn(),
  updateUser: vi.fn(),
  getRoleList: vi.fn(),
  saveUserRole: vi.fn(),
  getDictItems: vi.fn(),
}))
const ui = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }))
vi.mock('@/admin/api/system', () => api)
vi.mock('@/admin/api/roles', () => api)
vi.mock('@/shell/api/dict', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: ui.success, info: vi.fn(), warning: vi.fn() },
}))

import { useStaffPage } from './useStaffPage'
import { clearDictCache } from '@/shell/api/dictCache'

const ok = (result: unknown) => Promise.resolve({ code: 200, message: '', result })
const validForm = { validate: () => Promise.resolve(true) } as unknown as FormInstance
const lastQuery = () => api.getUserPage.mock.calls.at(-1)![0] as Record<string, unknown>

beforeEach(() => {
  // Each test is a fresh page: nothing kept from the one before.
  clearDictCache()
  vi.clearAllMocks()
  api.getUserPage.mockImplementation(() => ok({ list: [], total: 0 }))
  api.searchStoreDepts.mockImplementation(() => ok([]))
  api.getDictItems.mockImplementation(() => ok([{ value: 1, text: '主任医师' }]))
})

describe('staff page', () => {
  it('the tree narrows the list to an institution or a department; reset widens it again', async () => {
    const page = useStaffPage()
    await page.start()
    expect(page.titles.value).toEqual([{ value: 1, text: '主任医师' }])

    page.filters.doctorType = 1
    page.chooseDept(3, 30)
    await vi.waitFor(() => expect(lastQuery()).toMatchObject({ merchantDeptId: 30 }))
    expect(lastQuery()).toEqual({
      doctorType: 1,
      merchantStoreId: 3,
      merchantDeptId: 30,
      pageNum: 1,
      pageSize: 20,
    })

    page.chooseStore(4)
    await vi.waitFor(() => expect(lastQuery()).toMatchObject({ merchantStoreId: 4 }))
    expect(lastQuery()).not.toHaveProperty('merchantDeptId')

    page.reset()
    await vi.waitFor(() => expect(lastQuery()).toEqual({ pageNum: 1, pageSize: 20 }))
  })

  it('edits education periods as date ranges and saves them as start and end', async () => {
    api.getUserDetail.mockImplementation(() =>
      ok({
        id: 9,
        userName: '王医生',
        merchantUserEduList: [
          { schoolName: '医学院', startTime: '2010-09', endTime: '2015-06' },
          { schoolName: '进修' },
        ],
      }),
    )
    api.updateUser.mockImplementation(() => ok(null))
    const page = useStaffPage()
    await page.open({ id: 9 })
    expect(page.editor.title).toBe('修改人员')
    expect(page.form.value.merchantUserEduList!.map((e) => e.timeRange)).toEqual([
      ['2010-09', '2015-06'],
      null,
    ])

    page.form.value.merchantUserEduList![1].timeRange = ['2016-01', '2016-12']
    await page.confirm(validForm)
    const sent = api.updateUser.mock.calls[0][0] as { merchantUserEduList: Record<string, unknown>[] }
    expect(sent.merchantUserEduList).toEqual([
      { schoolName: '医学院', startTime: '2010-09', endTime: '2015-06' },
      { schoolName: '进修', startTime: '2016-01', endTime: '2016-12' },
    ])
    expect(ui.success).toHaveBeenCalledWith('修改成功')
    expect(page.editor.visible).toBe(false)
    expect(page.form.value).not.toHaveProperty('id')
  })

  it('a role must be picked before it is saved', async () => {
    api.getRoleList.mockImplementation(() => ok([{ id: 5, name: '挂号员' }]))
    api.saveUserRole.mockImplementation(() => ok(null))
    const page = useStaffPage()
    await page.openRole({ id: 9 })
    await page.confirmRole()
    expect(ui.error).toHaveBeenCalledWith('请先选择角色')
    expect(api.saveUserRole).not.toHaveBeenCalled()

    page.roleDialog.roleId = 5
    await page.confirmRole()
    expect(api.saveUserRole).toHaveBeenCalledWith({ userId: 9, roleId: 5 })
    expect(page.roleDialog.visible).toBe(false)
  })

  it.each([
    ['a seeded member, by its role code', { id: 9, roleCode: 'doctor' }, 6],
    ['a member whose role was saved', { id: 9, roleId: 5, roleCode: 'frontdesk' }, 5],
    ['a record with only a roleId', { id: 9, roleId: '6' }, 6],
    ['a role no longer listed', { id: 9, roleId: 40, roleCode: 'role-gone' }, undefined],
  ])('the role dialog presets %s', async (_, row, preset) => {
    api.getRoleList.mockImplementation(() =>
      ok([
        { id: 5, name: '前台', code: 'frontdesk' },
        { id: 6, name: '医生', code: 'doctor' },
      ]),
    )
    const page = useStaffPage()
    await page.openRole(row)
    expect(page.roleDialog).toMatchObject({ visible: true, userId: 9 })
    expect(page.roleDialog.roleId).toBe(preset)
  })

  it('a changed mobile is sent, and a refusal shows the server’s message and keeps the editor', async () => {
    api.getUserDetail.mockImplementation(() =>
      ok({ id: 9, userName: '王医生', mobile: '13800010003', roleCode: 'doctor' }),
    )
    api.updateUser.mockImplementation(() =>
      Promise.resolve({ code: 400, message: '手机号已存在', result: null }),
    )
    const page = useStaffPage()
    await page.open({ id: 9 })
    page.form.value.mobile = '13800010002'
    await page.confirm(validForm)
    const sent = api.updateUser.mock.calls[0][0] as Record<string, unknown>
    expect(sent).toMatchObject({ id: 9, mobile: '13800010002' })
    expect(sent).not.toHaveProperty('roleCode')
    expect(ui.error).toHaveBeenCalledWith('手机号已存在')
    expect(ui.success).not.toHaveBeenCalled()
    expect(page.editor.visible).toBe(true)
    expect(page.form.value.mobile).toBe('13800010002')
  })

  it('a failed dictionary still loads the tree and the list', async () => {
    api.getDictItems.mockImplementation(() => Promise.reject(new Error('offline')))
    const page = useStaffPage()
    await page.start()
    expect(ui.error).toHaveBeenCalledWith('字典数据请求异常')
    expect(api.searchStoreDepts).toHaveBeenCalled()
    expect(api.getUserPage).toHaveBeenCalled()
  })
})
