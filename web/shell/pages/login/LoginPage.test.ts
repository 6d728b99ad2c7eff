import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'

const api = vi.hoisted(() => ({
  getCaptcha: vi.fn(),
  authLogin: vi.fn(),
  sendSmsCode: vi.fn(),
  authSmsLogin: vi.fn(),
  getWechatQrcode: vi.fn(),
  wechatLogin: vi.fn(),
  getMenuList: vi.fn(),
  getMenuButtons: vi.fn(),
  getImageList: vi.fn(),
  sendForgetSmsCode: vi.fn(),
  resetPassword: vi.fn(),
  CAPTCHA_NEEDED: 428,
}))
const ui = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), notify: vi.fn(), push: vi.fn() }))
vi.mock('./api/auth', () => api)
vi.mock('vue-router', async (original) => ({
  ...(await original<object>()),
  useRouter: () => ({ push: ui.push }),
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: ui.success },
  ElNotification: ui.notify,
}))

import LoginPage from './LoginPage.vue'
import ForgotPwd from './components/ForgotPwd.vue'
import { aesDecrypt } from '@/shell/utils/aes'
import { saveRememberedLogin } from './composables/rememberLogin'

const ok = <T>(result: T) => Promise.resolve({ code: 200, message: '', result })
const fail = (message: string) => Promise.resolve({ code: 400, message, result: null })
const user = (stores: { id: number; organizationName: string }[]) => ({
  token: 't',
  tokenName: 'Authorization',
  tokenPrefix: 'Bearer',
  userId: 1,
  merchantId: 1,
  pwdResetTime: '2026-01-01',
  storeList: stores,
})

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 })
  vi.clearAllMocks()
  setActivePinia(createPinia())
  sessionStorage.clear()
  localStorage.clear()
  document.body.innerHTML = ''
  let n = 0
  api.getCaptcha.mockImplementation(() => ok({ code: `img${++n}`, uuid: `uuid${n}`.padEnd(16, 'x') }))
  api.getImageList.mockImplementation(() => ok([]))
  api.getMenuList.mockImplementation(() => ok([{ id: 1, name: '首页', component: '/home' }]))
  api.getMenuButtons.mockImplementation(() => ok(['btn']))
})
afterEach(() => vi.useRealTimers())
enableAutoUnmount(afterEach)

const mountPage = async () => {
  const w = mount(LoginPage, { attachTo: document.body, global: { stubs: { ForgotPwd: true } } })
  await flushPromises()
  return w
}

async function submitPassword(w: Awaited<ReturnType<typeof mountPage>>) {
  await w.find('input[name="username"]').setValue('admin')
  await w.find('input[name="password"]').setValue('secret')
  if (w.find('input[name="code"]').exists()) await w.find('input[name="code"]').setValue('1234')
  await w.find('.login-btn').trigger('click')
  await flushPromises()
}

describe('login page', () => {
  it('a second failed login within 2 seconds keeps the captcha; a later one fetches a new one', async () => {
    api.authLogin.mockImplementation(() => fail('账号或密码错误'))
    const w = await mountPage()
    expect(api.getCaptcha).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(2500)
    await submitPassword(w)
    expect(api.getCaptcha).toHaveBeenCalledTimes(2)
    expect(w.find('input[name="code"]').exists()).toBe(true)
    vi.advanceTimersByTime(500)
    await submitPassword(w)
    expect(api.getCaptcha).toHaveBeenCalledTimes(2)
    expect(ui.error).toHaveBeenCalledWith('账号或密码错误')
    // the password travels encrypted under the captcha uuid, with that uuid
    const body = api.authLogin.mock.calls[1][0]
    expect(body).toMatchObject({ username: 'admin', code: '1234', uuid: 'uuid2xxxxxxxxxxx' })
    expect(body.password).not.toBe('secret')
    vi.advanceTimersByTime(2000)
    await submitPassword(w)
    expect(api.getCaptcha).toHaveBeenCalledTimes(3)
  })

  it('remember-me stores the password login; an SMS login removes it', async () => {
    api.authLogin.mockImplementation(() => ok(user([{ id: 1, organizationName: 'A' }])))
    api.authSmsLogin.mockImplementation(() => ok(user([{ id: 1, organizationName: 'A' }])))
    const w = await mountPage()
    await w.find('.el-checkbox input').setValue(true)
    await submitPassword(w)
    expect(localStorage.getItem('REMEMBER_LOGIN')).toBeTruthy()
    expect(ui.push).toHaveBeenCalledWith('/home')
    expect(ui.notify).toHaveBeenCalledWith(
      expect.objectContaining({ title: '你好，A', message: '欢迎登录系统' }),
    )

    await w.find('.tab-sms').trigger('click')
    await w.find('input[name="mobile2"]').setValue('12000000000')
    await w.find('input[name="smsCode"]').setValue('123456')
    await w.find('.login-btn').trigger('click')
    await flushPromises()
    expect(api.authSmsLogin).toHaveBeenCalledWith('12000000000', '123456')
    expect(localStorage.getItem('REMEMBER_LOGIN')).toBeNull()
  })

  it('the SMS tab shows the captcha once the server asks for it and sends a fresh one each call', async () => {
    const needed = { code: 428, message: '请输入图形验证码', result: null }
    api.sendSmsCode.mockImplementation(() => Promise.resolve(needed))
    const w = await mountPage()
    await w.find('.tab-sms').trigger('click')
    expect(w.find('input[name="code"]').exists()).toBe(false)
    await w.find('input[name="mobile2"]').setValue('13800010003')
    // past the page-wide click gate, which earlier cases may have left ahead of this clock
    vi.advanceTimersByTime(10_000)
    const fetched = api.getCaptcha.mock.calls.length
    await w.find('.sms-link').trigger('click')
    await flushPromises()
    expect(ui.error).toHaveBeenCalledWith('请输入图形验证码')
    expect(w.find('input[name="code"]').exists()).toBe(true)
    // fetched at once, though the link's click has just passed the throttle
    expect(api.getCaptcha).toHaveBeenCalledTimes(fetched + 1)
    const [first, second] = [fetched + 1, fetched + 2].map((n) => `uuid${n}`.padEnd(16, 'x'))

    api.sendSmsCode.mockImplementation(() => ok(null))
    vi.advanceTimersByTime(2500)
    await w.find('input[name="code"]').setValue('1234')
    await w.find('.sms-link').trigger('click')
    await flushPromises()
    expect(api.sendSmsCode).toHaveBeenLastCalledWith('13800010003', {
      uuid: first,
      captchaCode: '1234',
    })
    expect(api.getCaptcha).toHaveBeenCalledTimes(fetched + 2)

    api.authSmsLogin.mockImplementation(() => ok(user([{ id: 1, organizationName: 'A' }])))
    await w.find('input[name="smsCode"]').setValue('123456')
    await w.find('input[name="code"]').setValue('5678')
    await w.find('.login-btn').trigger('click')
    await flushPromises()
    expect(api.authSmsLogin).toHaveBeenCalledWith('13800010003', '123456', {
      uuid: second,
      captchaCode: '5678',
    })
    expect(ui.push).toHaveBeenCalledWith('/home')
  })

  it('fills the form from a remembered login', async () => {
    saveRememberedLogin({ username: 'kept', password: 'pw' })
    const w = await mountPage()
    expect((w.find('input[name="username"]').element as HTMLInputElement).value).toBe('kept')
    expect((w.find('input[name="password"]').element as HTMLInputElement).value).toBe('pw')
  })

  it('several institutions: the choice, and no navigation until " 进入系统 "', async () => {
    const stores = [
      { id: 1, organizationName: 'A' },
      { id: 2, organizationName: 'B' },
    ]
    api.authLogin.mockImplementation(() => ok(user(stores)))
    const w = await mountPage()
    await submitPassword(w)
    expect(ui.push).not.toHaveBeenCalled()
    expect(sessionStorage.getItem('MERCHANT_SHOPS')).toBeNull()
    expect(w.find('.store-select').exists()).toBe(true)
    await w.find('.enter-btn').trigger('click')
    expect(JSON.parse(sessionStorage.getItem('MERCHANT_SHOPS')!)).toEqual(stores[0])
    expect(ui.push).toHaveBeenCalledWith('/home')
  })

  it('an unscanned QR code stops after 22 polls with the expiry banner; refresh starts again', async () => {
    api.getWechatQrcode.mockImplementation(() => ok({ imageBase: 'qr', uuid: 'q' }))
    api.wechatLogin.mockImplementation(() =>
      Promise.resolve({ code: 201, message: '等待扫码确认', result: null }),
    )
    const w = await mountPage()
    await w.find('.scan-toggle').trigger('click')
    await flushPromises()
    for (let i = 0; i < 30; i++) {
      await vi.advanceTimersByTimeAsync(1500)
    }
    expect(api.wechatLogin).toHaveBeenCalledTimes(22)
    expect(w.find('.qr-expired').exists()).toBe(true)
    await w.find('.qr-refresh').trigger('click')
    await flushPromises()
    expect(api.getWechatQrcode).toHaveBeenCalledTimes(2)
    expect(api.wechatLogin).toHaveBeenCalledTimes(23)
    expect(w.find('.qr-expired').exists()).toBe(false)
    // leaving the page cancels the pending poll
    w.unmount()
    await vi.advanceTimersByTimeAsync(5000)
    expect(api.wechatLogin).toHaveBeenCalledTimes(23)
  })
})

describe('reset dialog', () => {
  it.each([
    ['12000000000', true],
    ['13800010001', false],
    ['1380001000', true],
  ])('mobile %s: send disabled %s', async (mobile, disabled) => {
    const w = mount(ForgotPwd, { props: { visible: true, uuid: 'u'.repeat(16) }, attachTo: document.body })
    await flushPromises()
    const input = document.body.querySelector('.fp-mobile input') as HTMLInputElement
    input.value = mobile
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    const button = document.body.querySelector('.fp-send') as HTMLButtonElement
    expect(button.disabled).toBe(disabled)
    w.unmount()
  })

  it('refuses differing passwords and shows the strength of the new one', async () => {
    const w = mount(ForgotPwd, { props: { visible: true, uuid: 'u'.repeat(16) }, attachTo: document.body })
    await flushPromises()
    const set = async (sel: string, v: string) => {
      const el = document.body.querySelector(`${sel} input`) as HTMLInputElement
      el.value = v
      el.dispatchEvent(new Event('input'))
      await flushPromises()
    }
    await set('.fp-mobile', '13800010001')
    await set('.fp-code', '123456')
    await set('.fp-password', 'Abcdef12!@')
    expect(document.body.querySelector('.fp-level')?.textContent).toBe('非常强')
    await set('.fp-confirm', 'other')
    ;(document.body.querySelector('.fp-submit') as HTMLButtonElement).click()
    await flushPromises()
    expect(ui.error).toHaveBeenCalledWith('两次输入的新密码不一致！')
    expect(api.resetPassword).not.toHaveBeenCalled()
    await set('.fp-confirm', 'Abcdef12!@')
    api.resetPassword.mockImplementation(() => ok(null))
    ;(document.body.querySelector('.fp-submit') as HTMLButtonElement).click()
    await flushPromises()
    expect(api.resetPassword).toHaveBeenCalledWith(
      expect.objectContaining({ mobile: '13800010001', code: '123456', uuid: 'u'.repeat(16) }),
    )
    expect(ui.success).toHaveBeenCalledWith('密码重置成功')
    expect(w.emitted('close')).toBeTruthy()
  })
  it('shows its own captcha once the server asks for it, and the reset carries it', async () => {
    const needed = { code: 428, message: '请输入图形验证码', result: null }
    api.sendForgetSmsCode.mockImplementation(() => Promise.resolve(needed))
    const w = mount(ForgotPwd, { props: { visible: true, uuid: 'u'.repeat(16) }, attachTo: document.body })
    await flushPromises()
    const set = async (sel: string, v: string) => {
      const el = document.body.querySelector(`${sel} input`) as HTMLInputElement
      el.value = v
      el.dispatchEvent(new Event('input'))
      await flushPromises()
    }
    const send = document.body.querySelector('.fp-send') as HTMLButtonElement
    expect(document.body.querySelector('.fp-captcha')).toBeNull()
    await set('.fp-mobile', '13800010001')
    send.click()
    await flushPromises()
    expect(ui.error).toHaveBeenCalledWith('请输入图形验证码')
    expect(document.body.querySelector('.fp-captcha')).not.toBeNull()
    expect(document.body.querySelector<HTMLImageElement>('img.fp-captcha-img')?.src).toContain('img1')
    // no code went out, so no countdown: the send is repeated at once with the captcha
    expect(send.disabled).toBe(false)
    api.sendForgetSmsCode.mockImplementation(() => ok(null))
    await set('.fp-captcha', '1234')
    send.click()
    await flushPromises()
    const [first, second] = ['uuid1', 'uuid2'].map((u) => u.padEnd(16, 'x'))
    expect(api.sendForgetSmsCode).toHaveBeenLastCalledWith('13800010001', {
      uuid: first,
      captchaCode: '1234',
    })
    expect(send.disabled).toBe(true)

    // the spent captcha was replaced; the reset sends the new one, its uuid keying the password
    api.resetPassword.mockImplementation(() => ok(null))
    await set('.fp-code', '123456')
    await set('.fp-captcha', '5678')
    await set('.fp-password', 'Abcdef12!@')
    await set('.fp-confirm', 'Abcdef12!@')
    ;(document.body.querySelector('.fp-submit') as HTMLButtonElement).click()
    await flushPromises()
    const body = api.resetPassword.mock.lastCall?.[0]
    expect(body).toMatchObject({ mobile: '13800010001', code: '123456', uuid: second, captchaCode: '5678' })
    expect(aesDecrypt(body.password, second)).toBe('Abcdef12!@')
    expect(ui.success).toHaveBeenCalledWith('密码重置成功')
    w.unmount()
  })
})
