import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'

const api = vi.hoisted(() => ({ sendSmsCode: vi.fn(), error: vi.fn(), success: vi.fn() }))
vi.mock('@/shell/pages/login/api/auth', () => ({ sendSmsCode: api.sendSmsCode }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error, success: api.success },
}))

import { useSmsCountdown } from './useSmsCountdown'

function host(mobile: string) {
  let state!: ReturnType<typeof useSmsCountdown>
  const wrapper = mount(
    defineComponent({
      setup() {
        state = useSmsCountdown(() => mobile, { missing: '请输入手机号', sent: '短信发送成功' })
        return () => h('span')
      },
    }),
  )
  return { wrapper, state }
}

let now = 1_000_000
beforeEach(() => {
  vi.clearAllMocks()
  // Each case starts past the shared click gate.
  now += 10_000
  vi.useFakeTimers({ now })
})
afterEach(() => vi.useRealTimers())

describe('useSmsCountdown', () => {
  it.each([
    ['', '请输入手机号'],
    ['1381234567', '手机号格式不正确'],
  ])('%j is refused with %s and nothing is sent', async (mobile, message) => {
    const { state } = host(mobile)
    await state.send()
    expect(api.error).toHaveBeenCalledWith(message)
    expect(api.sendSmsCode).not.toHaveBeenCalled()
    expect(state.counting.value).toBe(false)
  })

  it('counts 60 seconds down after a sent code, then offers the link again', async () => {
    api.sendSmsCode.mockResolvedValue({ code: 200, message: '', result: null })
    const { state } = host('13812345678')
    await state.send()
    expect(api.sendSmsCode).toHaveBeenCalledWith('13812345678')
    expect(api.success).toHaveBeenCalledWith('短信发送成功')
    vi.advanceTimersByTime(10_000)
    expect(state.seconds.value).toBe(50)
    await state.send()
    expect(api.sendSmsCode).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(51_000)
    expect(state.counting.value).toBe(false)
    expect(state.seconds.value).toBe(60)
  })

  it('a refused send stops the count at once', async () => {
    api.sendSmsCode.mockResolvedValue({ code: 500, message: '发送过于频繁', result: null })
    const { state } = host('13812345678')
    await state.send()
    await flushPromises()
    expect(api.error).toHaveBeenCalledWith('发送过于频繁')
    expect(state.counting.value).toBe(false)
    expect(vi.getTimerCount()).toBe(0)
  })

  it('unmounting clears the running timer', async () => {
    api.sendSmsCode.mockResolvedValue({ code: 200, message: '', result: null })
    const { wrapper, state } = host('13812345678')
    await state.send()
    expect(vi.getTimerCount()).toBe(1)
    wrapper.unmount()
    expect(vi.getTimerCount()).toBe(0)
  })
})
