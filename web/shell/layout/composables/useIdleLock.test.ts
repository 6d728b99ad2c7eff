import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createIdleWatcher, IDLE_LIMIT_MS } from './useIdleLock'

const MIN = 60 * 1000
let visibility: DocumentVisibilityState = 'visible'

beforeEach(() => {
  vi.useFakeTimers()
  sessionStorage.clear()
  visibility = 'visible'
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility)
})
afterEach(() => vi.useRealTimers())

describe('idle watcher', () => {
  it('locks after 30 idle minutes and writes the lock key; input restarts the period', () => {
    const onLock = vi.fn()
    const w = createIdleWatcher(onLock)
    w.start()
    vi.advanceTimersByTime(29 * MIN)
    document.dispatchEvent(new MouseEvent('mousemove'))
    vi.advanceTimersByTime(29 * MIN)
    expect(onLock).not.toHaveBeenCalled()
    expect(sessionStorage.getItem('LOCK_SCREEN_LOCKED')).toBeNull()
    vi.advanceTimersByTime(1 * MIN)
    expect(onLock).toHaveBeenCalledTimes(1)
    expect(sessionStorage.getItem('LOCK_SCREEN_LOCKED')).toBe('1')
    w.stop()
  })

  it.each(['keydown', 'wheel', 'click', 'touchstart', 'mousedown'])('%s counts as input', (type) => {
    const onLock = vi.fn()
    const w = createIdleWatcher(onLock)
    w.start()
    vi.advanceTimersByTime(IDLE_LIMIT_MS - 1)
    document.dispatchEvent(new Event(type))
    vi.advanceTimersByTime(IDLE_LIMIT_MS - 1)
    expect(onLock).not.toHaveBeenCalled()
    w.stop()
  })

  it('a return after 31 minutes in the background locks at once, even when the timer has not fired', () => {
    const onLock = vi.fn()
    const w = createIdleWatcher(onLock)
    w.start()
    visibility = 'hidden'
    // The clock moves on while the background tab's timers are held back.
    vi.setSystemTime(Date.now() + 31 * MIN)
    visibility = 'visible'
    document.dispatchEvent(new Event('visibilitychange'))
    expect(onLock).toHaveBeenCalledTimes(1)
    expect(sessionStorage.getItem('LOCK_SCREEN_LOCKED')).toBe('1')
    w.stop()
  })

  it('a shorter absence restarts the period; stop removes timer and listeners', () => {
    const onLock = vi.fn()
    const w = createIdleWatcher(onLock)
    w.start()
    vi.advanceTimersByTime(10 * MIN)
    document.dispatchEvent(new Event('visibilitychange'))
    vi.advanceTimersByTime(29 * MIN)
    expect(onLock).not.toHaveBeenCalled()
    w.stop()
    vi.advanceTimersByTime(60 * MIN)
    document.dispatchEvent(new Event('visibilitychange'))
    expect(onLock).not.toHaveBeenCalled()
  })
})
