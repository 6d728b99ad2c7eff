import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({ getCaptcha: vi.fn(), authLogin: vi.fn(), updatePassword: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), push: vi.fn() }))
vi.mock('@/shell/pages/login/api/auth', () => api)
vi.mock('vue-router', async (original) => ({
  ...(await original<object>()),
  useRouter: () => ({ push: ui.push }),
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: ui.success },
}))

import LockScreen from './LockScreen.vue'
import EditPwdModal from './EditPwdModal.vue'
import { aesDecrypt } from '@/shell/utils/aes'

const UUID = 'abcdefabcdefabcdefabcdefabcdef12'
let captchas = 0

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.clear()
  document.body.innerHTML = ''
  captchas = 0
  api.getCaptcha.mockImplementation(() =>
    Promise.resolve({ code: 200, message: '', result: { code: `img${++captchas}`, uuid: UUID } }),
  )
  sessionStorage.setItem(
    'USER_INFO',
    JSON.stringify({
      token: 'old',
      userName: '王医生',
      mobile: '13800010001',
      userInfo: { mobile: '13800010009' },
    }),
  )
  sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('old'))
})
enableAutoUnmount(afterEach)
afterEach(() => vi.useRealTimers())

async function type(selector: string, value: string) {
  const el = document.body.querySelector(`${selector} input`) as HTMLInputElement
  el.value = value
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}
const click = async (selector: string) => {
  ;(document.body.querySelector(selector) as HTMLElement).click()
  await flushPromises()
}
const errorText = () => document.body.querySelector('.lock-error')?.textContent?.trim() ?? ''

describe('LockScreen', () => {
  it('unlocks by the mobile of the login with the encrypted password, keeping the session token', async () => {
    const w = mount(LockScreen, { props: { visible: true }, attachTo: document.body })
    await flushPromises()
    expect(document.body.textContent).toContain('王医生')
    api.authLogin.mockResolvedValueOnce({ code: 200, message: '', result: { token: 'new' } })
    await type('.lock-password', 'pw')
    await type('.lock-code', '1234')
    await click('.lock-unlock')
    const body = api.authLogin.mock.calls[0][0]
    expect(body).toMatchObject({ username: '13800010001', uuid: UUID, code: '1234' })
    expect(aesDecrypt(body.password, UUID)).toBe('pw')
    expect(w.emitted('update:visible')).toEqual([[false]])
    expect(ui.success).toHaveBeenCalledWith('解锁成功')
    expect(sessionStorage.getItem('ACCESS_TOKEN')).toBe('"old"')
  })

  it.each([
    [
      'a refusal with a message',
      () => Promise.resolve({ code: 400, message: '验证码错误', result: null }),
      '验证码错误',
    ],
    ['a refusal without one', () => Promise.resolve({ code: 400, message: '', result: null }), '密码错误'],
    ['a network failure', () => Promise.reject(new Error('down')), '解锁失败，请重试'],
  ])('%s stays locked, shows the error and fetches a new captcha', async (_, answer, text) => {
    const w = mount(LockScreen, { props: { visible: true }, attachTo: document.body })
    await flushPromises()
    api.authLogin.mockImplementationOnce(answer)
    await type('.lock-password', 'pw')
    await type('.lock-code', '1234')
    await click('.lock-unlock')
    expect(errorText()).toBe(text)
    expect(api.getCaptcha).toHaveBeenCalledTimes(2)
    expect(w.emitted('update:visible')).toBeUndefined()
    // typing clears the error
    await type('.lock-password', 'pw2')
    expect(errorText()).toBe('')
  })

  it('fetches its captcha when the screen locks, not when it is created', async () => {
    const w = mount(LockScreen, { props: { visible: false }, attachTo: document.body })
    await flushPromises()
    expect(api.getCaptcha).not.toHaveBeenCalled()
    await w.setProps({ visible: true })
    await flushPromises()
    expect(api.getCaptcha).toHaveBeenCalledTimes(1)
    expect(document.body.querySelector('img.lock-captcha')?.getAttribute('src')).toBe('img1')
    await w.setProps({ visible: false })
    await w.setProps({ visible: true })
    await flushPromises()
    expect(document.body.querySelector('img.lock-captcha')?.getAttribute('src')).toBe('img2')
  })

  it('without a captcha shows the loading text, and a click on it fetches again', async () => {
    api.getCaptcha.mockRejectedValueOnce(new Error('down'))
    mount(LockScreen, { props: { visible: true }, attachTo: document.body })
    await flushPromises()
    expect(document.body.querySelector('.lock-loading')?.textContent?.trim()).toBe('加载中...')
    await click('.lock-loading')
    expect(document.body.querySelector('img.lock-captcha')).not.toBeNull()
  })
})

describe('EditPwdModal', () => {
  it('sends both passwords under the login page captcha uuid, then ends the session and returns to login', async () => {
    vi.useFakeTimers()
    sessionStorage.setItem('UUID', JSON.stringify(UUID))
    const w = mount(EditPwdModal, { props: { visible: true }, attachTo: document.body })
    await flushPromises()
    await type('.pwd-old', 'old-pw')
    await type('.pwd-new', 'new-pw')
    await type('.pwd-confirm', 'other')
    await click('.pub_dialog-ok')
    expect(ui.error).toHaveBeenCalledWith('两次输入的新密码不一致！')
    expect(api.updatePassword).not.toHaveBeenCalled()

    api.updatePassword.mockResolvedValueOnce({ code: 200, message: '', result: null })
    await type('.pwd-confirm', 'new-pw')
    await click('.pub_dialog-ok')
    const body = api.updatePassword.mock.calls[0][0]
    expect(body).toMatchObject({ uuid: UUID, mobile: '13800010009' })
    expect(aesDecrypt(body.password, UUID)).toBe('old-pw')
    expect(aesDecrypt(body.newPassword, UUID)).toBe('new-pw')
    expect(ui.success).toHaveBeenCalledWith('密码修改成功，请重新登录')
    expect(sessionStorage.length).toBe(0)
    expect(w.emitted('close')).toBeTruthy()
    expect(ui.push).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1000)
    expect(ui.push).toHaveBeenCalledWith('/login')
  })

  it('a refusal keeps the dialog and the session', async () => {
    sessionStorage.setItem('UUID', JSON.stringify(UUID))
    const w = mount(EditPwdModal, { props: { visible: true }, attachTo: document.body })
    await flushPromises()
    api.updatePassword.mockResolvedValueOnce({ code: 400, message: '原密码错误', result: null })
    await type('.pwd-old', 'a')
    await type('.pwd-new', 'b')
    await type('.pwd-confirm', 'b')
    await click('.pub_dialog-ok')
    expect(ui.error).toHaveBeenCalledWith('原密码错误')
    expect(w.emitted('close')).toBeUndefined()
    expect(sessionStorage.getItem('ACCESS_TOKEN')).toBe('"old"')
  })
})
