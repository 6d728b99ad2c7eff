import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { clearSession, getSessionItem, setSessionItem } from '@/shell/session'
import { useAppStore } from '@/shell/store/app'

beforeEach(() => {
  sessionStorage.clear()
  localStorage.clear()
  document.documentElement.className = ''
  setActivePinia(createPinia())
})

describe('session helpers', () => {
  it.each([
    ['a missing key', null, null],
    ['text that is not JSON', 'abc', false],
    ['the text 1', '1', 1],
    ['a JSON string', '"tok"', 'tok'],
    ['an object', '{"id":7}', { id: 7 }],
  ])('getSessionItem of %s', (_, raw, expected) => {
    if (raw !== null) sessionStorage.setItem('K', raw)
    expect(getSessionItem('K')).toEqual(expected)
  })

  it('stores values as JSON text', () => {
    setSessionItem('ACCESS_TOKEN', 'abc')
    setSessionItem('USER_INFO', { userId: 1, nickName: '张三' })
    expect(sessionStorage.getItem('ACCESS_TOKEN')).toBe('"abc"')
    expect(getSessionItem('USER_INFO')).toEqual({ userId: 1, nickName: '张三' })
  })

  it('the raw lock flag "1" reads back through getSessionItem as the number 1', () => {
    sessionStorage.setItem('LOCK_SCREEN_LOCKED', '1')
    expect(sessionStorage.getItem('LOCK_SCREEN_LOCKED')).toBe('1')
    expect(getSessionItem('LOCK_SCREEN_LOCKED')).toBe(1)
  })

  it('clearSession removes every session key and leaves the persistent ones', () => {
    for (const k of [
      'ACCESS_TOKEN',
      'USER_INFO',
      'OUTPATIENT_SETTING',
      'pharmacyDataOptions',
      'purchaseInboundDraft:9',
    ])
      setSessionItem(k, 1)
    sessionStorage.setItem('LOCK_SCREEN_LOCKED', '1')
    localStorage.setItem('layout', 'top')
    localStorage.setItem('isDark', 'true')
    localStorage.setItem('REMEMBER_LOGIN', 'xyz')
    clearSession()
    expect(sessionStorage.length).toBe(0)
    expect([
      localStorage.getItem('layout'),
      localStorage.getItem('isDark'),
      localStorage.getItem('REMEMBER_LOGIN'),
    ]).toEqual(['top', 'true', 'xyz'])
  })
})

describe('store "app"', () => {
  it('starts from storage with the documented fallbacks', () => {
    sessionStorage.setItem('HOSPITAL_BTN_MENU', 'not json')
    const store = useAppStore()
    expect(store.getLayout).toBe('classic')
    expect(store.getIsDark).toBe(false)
    expect(store.getCurrMenu).toEqual({})
    expect(store.getSysMenu).toEqual([])
    expect(store.getBtnMenu).toEqual([])
  })

  it('reads layout, theme and menus that are stored', () => {
    localStorage.setItem('layout', 'top')
    localStorage.setItem('isDark', 'true')
    setSessionItem('HOSPITAL_SYS_MENU', [{ id: 1, name: '系统', component: '/sys-m' }])
    setSessionItem('HOSPITAL_BTN_MENU', ['a:b'])
    const store = useAppStore()
    expect([store.layout, store.isDark, store.sysMenu.length, store.btnMenu]).toEqual([
      'top',
      true,
      1,
      ['a:b'],
    ])
  })

  it('actions write their storage keys; setIsDark toggles the document class', () => {
    const store = useAppStore()
    store.setLayout('top')
    store.setIsDark(true)
    expect(localStorage.getItem('layout')).toBe('top')
    expect(localStorage.getItem('isDark')).toBe('true')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    store.setIsDark(false)
    expect(localStorage.getItem('isDark')).toBe('false')
    expect(document.documentElement.classList.contains('dark')).toBe(false)
    store.setBtnMenu(['x'])
    store.setCurrMenu({ id: 2, name: '药房' })
    expect(getSessionItem('HOSPITAL_BTN_MENU')).toEqual(['x'])
    expect(getSessionItem('currMenu')).toEqual({ id: 2, name: '药房' })
  })

  it('reset returns to what storage holds at that moment', () => {
    const store = useAppStore()
    store.setBtnMenu(['x'])
    clearSession()
    store.$reset()
    expect(store.btnMenu).toEqual([])
    expect(store.layout).toBe('classic')
  })
})
