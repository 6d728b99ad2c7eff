import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'

const box = vi.hoisted(() => ({ confirm: vi.fn() }))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessageBox: box }))

import { useExternalLinkHandoff, urlOfEvent } from './useExternalLinkHandoff'

// A stand-in of the desktop bridge that keeps the registered callbacks and answers listen when told.
function fakeBridge() {
  const callbacks = new Map<number, (v: unknown) => void>()
  let next = 1
  let answerListen: (id: number) => void = () => {}
  const calls: [string, Record<string, unknown> | undefined][] = []
  const bridge = {
    calls,
    callbacks,
    transformCallback: (fn: (v: unknown) => void) => {
      callbacks.set(next, fn)
      return next++
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
    invoke: vi.fn((cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args])
      if (cmd === 'plugin:event|listen') return new Promise<number>((r) => (answerListen = r))
      return Promise.resolve(null)
    }),
    answer: (id: number) => answerListen(id),
    emit: (url: unknown) =>
      [...callbacks.values()].forEach((fn) => fn({ event: 'home-open-external', id: 1, payload: url })),
  }
  ;(window as unknown as { __WEBFRAME_INTERNALS__?: unknown }).__WEBFRAME_INTERNALS__ = bridge
  return bridge
}

const Page = defineComponent({
  setup() {
    useExternalLinkHandoff()
    return () => h('div')
  },
})

beforeEach(() => vi.clearAllMocks())
afterEach(() => delete (window as unknown as { __WEBFRAME_INTERNALS__?: unknown }).__WEBFRAME_INTERNALS__)

describe('home page hand-off', () => {
  it.each([
    ['https://a.test/x', 'https://a.test/x'],
    [{ payload: 'https://b.test/' }, 'https://b.test/'],
    [{ payload: 3 }, ''],
    [null, ''],
  ])('reads the URL of %j', (e, url) => expect(urlOfEvent(e)).toBe(url))

  it('asks once per event and opens only on confirm; leaving unlistens', async () => {
    const b = fakeBridge()
    const w = mount(Page)
    b.answer(41)
    await flushPromises()
    expect(b.calls[0]).toEqual([
      'plugin:event|listen',
      { event: 'home-open-external', target: { kind: 'Any' }, handler: 1 },
    ])

    box.confirm.mockRejectedValueOnce('cancel')
    b.emit('https://x.test/cancelled')
    await flushPromises()
    box.confirm.mockResolvedValueOnce('confirm')
    b.emit('https://x.test/ok')
    await flushPromises()
    b.emit('')
    await flushPromises()

    expect(box.confirm).toHaveBeenCalledTimes(2)
    expect(box.confirm.mock.calls[0].slice(0, 2)).toEqual(['即将跳转到微信客服页面', '联系客服'])
    const opened = b.calls.filter(([c]) => c === 'plugin:opener|open_url')
    expect(opened).toEqual([['plugin:opener|open_url', { url: 'https://x.test/ok' }]])

    w.unmount()
    expect(b.calls.at(-1)).toEqual(['plugin:event|unlisten', { event: 'home-open-external', eventId: 41 }])
    expect(b.callbacks.size).toBe(0)
  })

  it('leaving before the registration answered undoes it when it answers', async () => {
    const b = fakeBridge()
    const w = mount(Page)
    w.unmount()
    expect(b.callbacks.size).toBe(0)
    b.answer(7)
    await flushPromises()
    expect(b.calls.at(-1)).toEqual(['plugin:event|unlisten', { event: 'home-open-external', eventId: 7 }])
  })

  it('outside the desktop shell nothing is registered', () => {
    mount(Page).unmount()
    // no bridge, no throw
  })
})
