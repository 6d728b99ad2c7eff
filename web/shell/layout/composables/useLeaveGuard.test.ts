import { afterEach, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { suspendLeaveGuard, useLeaveGuard } from './useLeaveGuard'

afterEach(() => vi.useRealTimers())

const unload = () => {
  const e = new Event('beforeunload', { cancelable: true })
  window.dispatchEvent(e)
  return e.defaultPrevented
}

it('asks before leaving while mounted, lets the switch reload through for a second, and goes with the owner', () => {
  vi.useFakeTimers()
  const w = mount(defineComponent({ setup: () => (useLeaveGuard(), () => h('div')) }))
  expect(unload()).toBe(true)
  suspendLeaveGuard()
  expect(unload()).toBe(false)
  vi.advanceTimersByTime(1001)
  expect(unload()).toBe(true)
  w.unmount()
  expect(unload()).toBe(false)
})
