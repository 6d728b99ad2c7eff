import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const api = vi.hoisted(() => ({ getMenuList: vi.fn(), getMenuButtons: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn() }))
vi.mock('../api/auth', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error },
}))

import { applyLogin, loadLoginMenus } from './loginSession'
import { getSessionItem, SessionKey, setSessionItem } from '@/shell/session'
import type { LoginUser } from '@/shell/types'

const user = (userId: number, stores: { id: number; organizationName: string }[] | undefined): LoginUser => ({
  token: `t${userId}`,
  tokenName: 'Authorization',
  tokenPrefix: 'Bearer',
  userId,
  merchantId: 1,
  pwdResetTime: null,
  storeList: stores,
})

const A = { id: 1, organizationName: '一号诊所' }
const B = { id: 2, organizationName: '二号药店' }

beforeEach(() => {
  sessionStorage.clear()
})

describe('applyLogin', () => {
  it('writes the login keys and the single institution', () => {
    expect(applyLogin(user(7, [A]))).toEqual([A])
    expect(getSessionItem(SessionKey.ACCESS_TOKEN)).toBe('t7')
    expect(getSessionItem(SessionKey.PWD_RESET_TIME)).toBe(null)
    expect(getSessionItem(SessionKey.MERCHANT_SHOP_LIST)).toEqual([A])
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(A)
  })

  it('a user with one institution replaces the institution an earlier user chose', () => {
    applyLogin(user(1, [A, B]))
    setSessionItem(SessionKey.MERCHANT_SHOPS, B)
    applyLogin(user(2, [A]))
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(A)
  })

  it.each([
    ['several institutions', [A, B]],
    ['no institution', []],
    ['a missing list', undefined],
  ])('%s leaves no institution until one is chosen', (_, stores) => {
    setSessionItem(SessionKey.MERCHANT_SHOPS, A)
    expect(applyLogin(user(1, stores))).toEqual(stores ?? [])
    expect(sessionStorage.getItem(SessionKey.MERCHANT_SHOPS)).toBeNull()
  })

  it("another user's login drops the working keys of the previous one; the same user's keeps them", () => {
    applyLogin(user(1, [A]))
    setSessionItem(SessionKey.OUTPATIENT_SETTING, { x: 1 })
    setSessionItem(SessionKey.INSUPLC_ADMDVS, '110000')
    setSessionItem('purchaseInboundDraft:9', { rows: [] })
    setSessionItem(SessionKey.UUID, 'u')

    applyLogin(user(1, [A]))
    expect(getSessionItem(SessionKey.OUTPATIENT_SETTING)).toEqual({ x: 1 })

    applyLogin(user(2, [B]))
    expect(sessionStorage.getItem(SessionKey.OUTPATIENT_SETTING)).toBeNull()
    expect(sessionStorage.getItem(SessionKey.INSUPLC_ADMDVS)).toBeNull()
    expect(sessionStorage.getItem('purchaseInboundDraft:9')).toBeNull()
    expect(getSessionItem(SessionKey.UUID)).toBe('u')
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(B)
  })
})

describe('loadLoginMenus', () => {
  const tree = [
    { id: 1, name: '首页', component: '/home' },
    { id: 2, name: '挂号管理', component: '/register-m' },
  ]
  const answer = (code: number, result: unknown, message = '') => Promise.resolve({ code, message, result })
  beforeEach(() => {
    vi.clearAllMocks()
    setActivePinia(createPinia())
  })

  it('stores the tree, its first node as the current menu, and the button codes', async () => {
    api.getMenuList.mockImplementation(() => answer(200, tree))
    api.getMenuButtons.mockImplementation(() => answer(200, ['reg:add']))
    expect(await loadLoginMenus()).toBe(true)
    await Promise.resolve()
    expect(getSessionItem(SessionKey.HOSPITAL_SYS_MENU)).toEqual(tree)
    expect(getSessionItem(SessionKey.currMenu)).toEqual(tree[0])
    expect(getSessionItem(SessionKey.HOSPITAL_BTN_MENU)).toEqual(['reg:add'])
  })

  it('a refused tree says why and stores nothing; refused button codes keep the earlier ones', async () => {
    setSessionItem(SessionKey.HOSPITAL_BTN_MENU, ['old'])
    api.getMenuList.mockImplementation(() => answer(500, null, '菜单加载失败'))
    api.getMenuButtons.mockImplementation(() => answer(500, null))
    expect(await loadLoginMenus()).toBe(false)
    await Promise.resolve()
    expect(ui.error).toHaveBeenCalledExactlyOnceWith('菜单加载失败')
    expect(sessionStorage.getItem(SessionKey.HOSPITAL_SYS_MENU)).toBeNull()
    expect(getSessionItem(SessionKey.HOSPITAL_BTN_MENU)).toEqual(['old'])
  })
})
