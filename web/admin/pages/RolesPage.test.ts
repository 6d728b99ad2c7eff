import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  deleteRole: vi.fn(),
  getMenuList: vi.fn(),
  getRoleList: vi.fn(),
  getRoleMenus: vi.fn(),
  saveRole: vi.fn(),
  saveRoleMenus: vi.fn(),
}))
const ui = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), warning: vi.fn() }))
vi.mock('@/admin/api/roles', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: ui.success, info: vi.fn(), warning: ui.warning },
}))

import RolesPage from './RolesPage.vue'

const ok = (result: unknown) => Promise.resolve({ code: 200, message: '', result })
const MENUS = [
  {
    id: 1,
    name: '系统管理',
    children: [
      { id: 11, name: '角色管理' },
      { id: 12, name: '人员管理' },
    ],
  },
]
const ROLES = [
  { id: 1, name: '管理员', code: 'admin' },
  { id: 2, name: '医生', code: 'doctor' },
]

enableAutoUnmount(afterEach)
beforeEach(() => {
  vi.clearAllMocks()
  api.getMenuList.mockImplementation(() => ok(MENUS))
  api.getRoleList.mockImplementation(() => ok(ROLES))
  api.saveRoleMenus.mockImplementation(() => ok(null))
})

async function page() {
  const w = mount(RolesPage, { attachTo: document.body })
  await flushPromises()
  const checked = () =>
    w.findAll('.el-tree-node > .el-tree-node__content .el-checkbox.is-checked').map((c) => c.element)
  const saveButton = () => w.find('[data-test="save-grant"]')
  return { w, checked, saveButton }
}

describe('roles page grant', () => {
  it.each([
    [
      'an error answer',
      () => Promise.resolve({ code: 500, message: '查询权限失败', result: null }),
      '查询权限失败',
    ],
    ['a failed request', () => Promise.reject(new Error('offline')), '操作失败'],
  ])(
    'when the next role’s grant meets %s, the tree is cleared and cannot be saved',
    async (_, failing, message) => {
      api.getRoleMenus.mockImplementation(({ roleId }: { roleId: number }) =>
        roleId === 1 ? ok([{ id: 11 }]) : failing(),
      )
      const { w, checked, saveButton } = await page()
      expect(checked()).toHaveLength(1)
      expect(saveButton().attributes('disabled')).toBeUndefined()

      await w.findAll('.role-line')[1].trigger('click')
      await flushPromises()
      expect(ui.error).toHaveBeenCalledWith(message)
      expect(w.text()).toContain('医生权限设置')
      expect(checked()).toHaveLength(0)
      expect(saveButton().attributes('disabled')).toBeDefined()
      await saveButton().trigger('click')
      await flushPromises()
      expect(api.saveRoleMenus).not.toHaveBeenCalled()

      // Choosing the role again retries, and a loaded grant can be saved.
      api.getRoleMenus.mockImplementation(() => ok([{ id: 12 }]))
      await w.findAll('.role-line')[1].trigger('click')
      await flushPromises()
      expect(checked()).toHaveLength(1)
      await saveButton().trigger('click')
      await flushPromises()
      expect(api.saveRoleMenus).toHaveBeenCalledWith({ roleId: 2, menuId: [12] })
    },
  )

  it('a grant answered after another role was chosen is not shown under that role', async () => {
    let late: (v: unknown) => void = () => undefined
    api.getRoleMenus.mockImplementation(({ roleId }: { roleId: number }) =>
      roleId === 1 ? ok([]) : new Promise((done) => (late = done)),
    )
    const { w, checked, saveButton } = await page()
    await w.findAll('.role-line')[1].trigger('click')
    api.getRoleMenus.mockImplementation(() => ok([]))
    await w.findAll('.role-line')[0].trigger('click')
    await flushPromises()
    late({ code: 200, message: '', result: [{ id: 1 }] })
    await flushPromises()
    expect(w.text()).toContain('管理员权限设置')
    expect(checked()).toHaveLength(0)
    expect(saveButton().attributes('disabled')).toBeUndefined()
  })
})
