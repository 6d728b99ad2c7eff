import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import * as Icons from '@element-plus/icons-vue'

const box = vi.hoisted(() => ({ confirm: vi.fn() }))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessageBox: box }))
const ws = vi.hoisted(() => ({
  listeners: [] as ((c: boolean) => void)[],
  connect: vi.fn(),
  sync: vi.fn(),
}))
vi.mock('@/insurance/api/medicalWS', () => ({
  getChsWebSocketUrl: () => 'ws://127.0.0.1:18889/chs/ws/medical',
  ensureChsWebSocketConnected: ws.connect,
  onChsWebSocketState: (l: (c: boolean) => void) => {
    ws.listeners.push(l)
    return () => (ws.listeners = ws.listeners.filter((x) => x !== l))
  },
}))
vi.mock('@/insurance/api/syncConfig', () => ({ syncChsConfig: ws.sync }))

import AppFooter from '@/shell/layout/AppFooter.vue'
import { assistantTexts, editionOf, footerUser } from '@/shell/layout/footer/footerTexts'
import { pickStoreDepartment } from '@/shell/layout/footer/storeDept'
import { useInstitutionSwitch } from '@/shell/layout/footer/useInstitutionSwitch'
import { openCustomerService } from '@/shell/layout/footer/openChat'
import { getSessionItem, setSessionItem, SessionKey } from '@/shell/session'
import { renameLoginUser } from '@/shell/loginUser'

const clinic = { id: 1, organizationName: '康泰诊所', organizationType: 1 }
const pharmacy = { id: 2, organizationName: '康泰大药房', organizationType: 2 }

function mountFooter() {
  return mount(AppFooter, { global: { components: Icons as any } })
}

beforeEach(() => {
  sessionStorage.clear()
  box.confirm.mockReset()
  ws.listeners = []
  ws.connect.mockReset().mockRejectedValue(new Error('down'))
  ws.sync.mockReset().mockResolvedValue(true)
  setSessionItem(SessionKey.USER_INFO, {
    token: 't',
    tokenName: 'Authorization',
    tokenPrefix: 'Bearer',
    userId: 1,
    merchantId: 1,
    nickName: '王医生',
    userInfo: { departmentName: '内科、儿科', jobName: '医师', jobTitle: '主治医师', chsCode: 'D61001' },
  })
})
afterEach(() => {
  delete (window as any).__WEBFRAME__
})

describe('footer texts', () => {
  it.each([
    [{ organizationType: 3 }, '医院版'],
    [{ merchantType: 2, organizationType: 1 }, '药店版'],
    [{ medicalType: '9', settleType: 2 }, '诊所版'],
    [{ medicalType: '9', settleType: '7' }, null],
    [{}, null],
  ])('edition of %j is %s', (store, label) => {
    expect(editionOf({ id: 1, ...store })?.label ?? null).toBe(label)
  })

  it('takes the first non-empty of each field and splits the departments', () => {
    expect(
      footerUser({ realName: '李', userInfo: { deptName: 'a,b，c、 ', chsCode: '' }, userCode: 'U1' } as any),
    ).toEqual({
      departments: ['a', 'b', 'c'],
      job: '',
      name: '李',
      title: '',
      code: 'U1',
    })
    expect(footerUser({ departmentName: ['甲', '乙'] } as any).departments).toEqual(['甲', '乙'])
    expect(footerUser(null).name).toBe('-')
  })

  it.each([
    ['checking', '医保结算助手检测中', '正在检测医保结算助手连通性…'],
    ['connected', '医保结算助手已连接', '已连接：ws://a'],
    ['disconnected', '医保结算助手未连接', '无法连接 ws://a；请确认本机医保结算助手已启动（点击重试）'],
  ] as const)('assistant %s', (status, text, tip) => {
    expect(assistantTexts({ mode: 'ws', status, latencyMs: null, url: 'ws://a' })).toMatchObject({
      text,
      tip,
    })
  })
})

describe('AppFooter', () => {
  it('shows one institution without a switch, with its full name as hover text', async () => {
    setSessionItem(SessionKey.MERCHANT_SHOP_LIST, [clinic])
    setSessionItem(SessionKey.MERCHANT_SHOPS, clinic)
    const w = mountFooter()
    await flushPromises()
    expect(w.find('.el-dropdown').exists()).toBe(false)
    expect(w.find('.footer-store-name').attributes('title')).toBe('康泰诊所')
    expect(w.find('.footer-edition').text()).toBe('诊所版')
    expect(w.findAll('.footer-dept').map((t) => t.text())).toEqual(['内科', '儿科'])
    expect(w.text()).toContain('王医生')
    expect(w.text()).toContain('（主治医师）')
    expect(w.find('.footer-version').text()).toMatch(/^Torvanel v\d+\.\d+\.\d+$/)
    w.unmount()
  })

  it('follows the assistant from checking to connected and back, and retries on a click', async () => {
    setSessionItem(SessionKey.MERCHANT_SHOPS, clinic)
    const w = mountFooter()
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手检测中')
    await flushPromises()
    expect(ws.sync).toHaveBeenCalled()
    ws.listeners.forEach((l) => l(true))
    await flushPromises()
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手已连接')
    ws.listeners.forEach((l) => l(false))
    await flushPromises()
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手未连接')
    await w.find('.footer-assistant').trigger('click')
    await flushPromises()
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手未连接')
    expect(ws.connect).toHaveBeenCalledTimes(2)
    w.unmount()
    expect(ws.listeners).toHaveLength(0)
  })

  it('ends a check of an open socket as connected, with no state event', async () => {
    ws.connect.mockResolvedValue(undefined)
    const w = mountFooter()
    await flushPromises()
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手已连接')
    let answer = () => {}
    ws.connect.mockReturnValue(new Promise<void>((r) => (answer = r)))
    await w.find('.footer-assistant').trigger('click')
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手检测中')
    answer()
    await flushPromises()
    expect(w.find('.footer-assistant-text').text()).toBe('医保结算助手已连接')
    w.unmount()
  })

  it('shows a name saved while it is open, and the session keeps it', async () => {
    const { nickName: _n, ...user } = getSessionItem<any>(SessionKey.USER_INFO)
    setSessionItem(SessionKey.USER_INFO, { ...user, realName: '王明' })
    const w = mountFooter()
    expect(w.find('.footer-name').text()).toBe('王明')
    renameLoginUser('王晓明')
    await flushPromises()
    expect(w.find('.footer-name').text()).toBe('王晓明')
    expect(getSessionItem<any>(SessionKey.USER_INFO)).toMatchObject({
      realName: '王晓明',
      userInfo: { userName: '王晓明', jobName: '医师' },
    })
    w.unmount()
  })

  it('shows -desktop after the version in the desktop shell', () => {
    ;(window as any).__WEBFRAME__ = {}
    const w = mountFooter()
    expect(w.find('.footer-version').text()).toMatch(/-desktop$/)
    w.unmount()
  })
})

describe('institution switch', () => {
  it('takes the first institution when none is current, and refuses the current one', async () => {
    setSessionItem(SessionKey.MERCHANT_SHOP_LIST, [clinic, pharmacy])
    const reload = vi.fn()
    const s = useInstitutionSwitch(reload)
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(clinic)
    expect(await s.setStore(clinic)).toBe(false)
    expect(box.confirm).not.toHaveBeenCalled()
  })

  it('asks, and on cancel leaves everything as it was', async () => {
    setSessionItem(SessionKey.MERCHANT_SHOP_LIST, [clinic, pharmacy])
    setSessionItem(SessionKey.MERCHANT_SHOPS, clinic)
    box.confirm.mockRejectedValue('cancel')
    const reload = vi.fn()
    const s = useInstitutionSwitch(reload)
    expect(await s.setStore(pharmacy)).toBe(false)
    expect(box.confirm.mock.calls[0].slice(0, 2)).toEqual([
      '确认从「康泰诊所」切换到「康泰大药房」？',
      '切换机构',
    ])
    expect(box.confirm.mock.calls[0][2]).toMatchObject({
      confirmButtonText: '确认切换',
      closeOnClickModal: false,
    })
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(clinic)
    expect(reload).not.toHaveBeenCalled()
  })

  it('stores the choice and reloads when confirmed', async () => {
    setSessionItem(SessionKey.MERCHANT_SHOP_LIST, [clinic, pharmacy])
    setSessionItem(SessionKey.MERCHANT_SHOPS, clinic)
    box.confirm.mockResolvedValue('confirm')
    const reload = vi.fn()
    const s = useInstitutionSwitch(reload)
    expect(await s.setStore(pharmacy)).toBe(true)
    expect(getSessionItem(SessionKey.MERCHANT_SHOPS)).toEqual(pharmacy)
    expect(s.reloading.value).toBe(true)
    expect(reload).toHaveBeenCalledOnce()
  })

  it('rewrites the department of the institution once', () => {
    const user = getSessionItem<any>(SessionKey.USER_INFO)
    user.userInfo.storeDeptMap = { '2': '药房' }
    setSessionItem(SessionKey.USER_INFO, user)
    const write = vi.spyOn(sessionStorage, 'setItem')
    expect(pickStoreDepartment(2)).toBe(true)
    expect(getSessionItem<any>(SessionKey.USER_INFO).userInfo.departmentName).toBe('药房')
    expect(pickStoreDepartment(2)).toBe(false)
    expect(pickStoreDepartment(1)).toBe(false)
    expect(write).toHaveBeenCalledTimes(1)
  })
})

describe('customer-service link', () => {
  it.each([
    ['outside the desktop shell opens a new page window', false],
    ['inside it opens the system browser', true],
  ])('%s', async (_, desktop) => {
    box.confirm.mockResolvedValue('confirm')
    const open = vi.fn().mockResolvedValue(undefined)
    if (desktop) (window as any).__WEBFRAME__ = { shell: { open } }
    const windowOpen = vi.spyOn(window, 'open').mockReturnValue(null)
    await openCustomerService()
    expect(box.confirm.mock.calls[0].slice(0, 2)).toEqual(['即将跳转到微信客服页面', '联系客服'])
    expect(open).toHaveBeenCalledTimes(desktop ? 1 : 0)
    expect(windowOpen).toHaveBeenCalledTimes(desktop ? 0 : 1)
  })

  it('does nothing when cancelled', async () => {
    box.confirm.mockRejectedValue('cancel')
    const windowOpen = vi.spyOn(window, 'open').mockReturnValue(null)
    await openCustomerService()
    expect(windowOpen).not.toHaveBeenCalled()
  })
})
