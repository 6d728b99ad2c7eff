import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'

const api = vi.hoisted(() => ({ getWechatQrcode: vi.fn(), wechatLogin: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn() }))
vi.mock('../api/auth', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error },
}))

import { QR_POLL_INTERVAL, useQrLogin } from './useQrLogin'

const waiting = () => Promise.resolve({ code: 201, message: '等待扫码确认', result: null })
let codes = 0
const scopes: ReturnType<typeof effectScope>[] = []

beforeEach(() => {
  vi.useFakeTimers()
  vi.clearAllMocks()
  codes = 0
  api.getWechatQrcode.mockImplementation(() =>
    Promise.resolve({ code: 200, message: '', result: { imageBase: `img${++codes}`, uuid: `q${codes}` } }),
  )
  api.wechatLogin.mockImplementation(waiting)
})
afterEach(() => {
  scopes.splice(0).forEach((s) => s.stop())
  vi.useRealTimers()
})

function start() {
  const onLogin = vi.fn()
  const scope = effectScope()
  scopes.push(scope)
  const qr = scope.run(() => useQrLogin(onLogin))!
  return { qr, onLogin, scope }
}

describe('QR login', () => {
  it('polls every 1.5 s, gives up after 22 asks as expired, and a refresh starts over', async () => {
    const { qr } = start()
    qr.toggle()
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL * 40)
    expect(api.wechatLogin).toHaveBeenCalledTimes(22)
    expect(qr.expired.value).toBe(true)
    await qr.refresh()
    await vi.advanceTimersByTimeAsync(0)
    expect(qr.expired.value).toBe(false)
    expect(qr.image.value).toBe('img2')
    expect(api.wechatLogin).toHaveBeenLastCalledWith('q2')
  })

  it('a scanned code logs in once and polling stops', async () => {
    const { qr, onLogin } = start()
    api.wechatLogin
      .mockImplementationOnce(waiting)
      .mockImplementationOnce(() => Promise.resolve({ code: 200, message: '', result: { token: 't' } }))
    qr.toggle()
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL * 10)
    expect(onLogin).toHaveBeenCalledExactlyOnceWith({ token: 't' })
    expect(api.wechatLogin).toHaveBeenCalledTimes(2)
  })

  it('drops an answer for a code that was refreshed or left meanwhile', async () => {
    const { qr, onLogin } = start()
    let answer!: (v: unknown) => void
    api.wechatLogin.mockImplementationOnce(() => new Promise((r) => (answer = r)))
    qr.toggle()
    await vi.advanceTimersByTimeAsync(0)
    await qr.refresh()
    // The old code's late "scanned" must not log in, nor start a second poll chain.
    answer({ code: 200, message: '', result: { token: 'old' } })
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL * 3)
    expect(onLogin).not.toHaveBeenCalled()
    expect(api.wechatLogin.mock.calls.map((c) => c[0])).toEqual(['q1', 'q2', 'q2', 'q2', 'q2'])

    // Leaving the QR mode while a poll is out: its answer is dropped and nothing polls again.
    let late!: (v: unknown) => void
    api.wechatLogin.mockImplementationOnce(() => new Promise((r) => (late = r)))
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL)
    const asked = api.wechatLogin.mock.calls.length
    qr.toggle()
    late({ code: 200, message: '', result: { token: 'left' } })
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL * 5)
    expect(onLogin).not.toHaveBeenCalled()
    expect(api.wechatLogin).toHaveBeenCalledTimes(asked)
    expect(qr.polls.value).toBe(0)
  })

  it('a refused code shows the message and polls nothing; disposing the scope cancels the poll', async () => {
    api.getWechatQrcode.mockImplementationOnce(() =>
      Promise.resolve({ code: 500, message: '二维码生成失败', result: null }),
    )
    const { qr, scope } = start()
    qr.toggle()
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL * 3)
    expect(ui.error).toHaveBeenCalledWith('二维码生成失败')
    expect(api.wechatLogin).not.toHaveBeenCalled()

    await qr.refresh()
    await vi.advanceTimersByTimeAsync(0)
    scope.stop()
    await vi.advanceTimersByTimeAsync(QR_POLL_INTERVAL * 5)
    expect(api.wechatLogin).toHaveBeenCalledTimes(1)
  })
})
