import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, withDirectives, resolveDirective } from 'vue'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { permissions } from '@/shell/directives/permissions'
import { focus } from '@/shell/directives/focus'
import { useAppStore } from '@/shell/store/app'

function mountGuarded(value: unknown, arg?: string) {
  const Host = defineComponent({
    setup() {
      return () => {
        const dir = resolveDirective('permissions')!
        return h('div', [withDirectives(h('button', { id: 'guarded' }, 'x'), [[dir, value, arg]])])
      }
    },
  })
  return mount(Host, { global: { directives: { permissions } } })
}

beforeEach(() => {
  sessionStorage.clear()
  setActivePinia(createPinia())
})
afterEach(() => vi.useRealTimers())

describe('v-permissions', () => {
  it.each([
    // [user's codes, value, argument, element kept]
    [['*'], ['drug:add'], undefined, true],
    [['*'], ['a', 'b'], 'and', true],
    [['a'], ['a', 'b'], 'and', false],
    [['a', 'b', 'c'], ['a', 'b'], 'and', true],
    [['a'], ['a', 'b'], 'or', true],
    [['a'], ['a', 'b'], undefined, true],
    [['c'], ['a', 'b'], undefined, false],
    [[], ['a'], undefined, false],
  ])('codes %j, value %j, mode %s → kept %s', (codes, value, arg, kept) => {
    useAppStore().setBtnMenu(codes)
    const w = mountGuarded(value, arg)
    expect(w.find('#guarded').exists()).toBe(kept)
  })

  it('with no button menu stored the element is removed', () => {
    const w = mountGuarded(['a'])
    expect(w.find('#guarded').exists()).toBe(false)
  })

  it.each([
    ['drug:add', undefined, '请设置操作权限标签值'],
    [['a'], 'xor', '未受支持的检查模式 ：xor'],
  ])('value %j with mode %s throws "%s"', (value, arg, message) => {
    useAppStore().setBtnMenu(['*'])
    expect(() => mountGuarded(value, arg)).toThrow(message)
  })
})

describe('v-focus', () => {
  it('focuses the element 100 ms after mounting', () => {
    vi.useFakeTimers()
    const Host = defineComponent({ template: '<input id="f" v-focus />' })
    const w = mount(Host, { global: { directives: { focus } }, attachTo: document.body })
    const input = w.find('#f').element
    vi.advanceTimersByTime(99)
    expect(document.activeElement).not.toBe(input)
    vi.advanceTimersByTime(1)
    expect(document.activeElement).toBe(input)
    w.unmount()
  })
})
