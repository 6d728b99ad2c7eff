import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { installDevConsoleTriggers, openDevConsole, resetDevConsoleForTest } from '@/shell/devConsole'

let loads = 0
const loader = vi.fn(async () => {
  loads++
})

beforeAll(() => {
  document.body.innerHTML = '<span class="vconsole-trigger"><b id="ver">v2.0.13</b></span><p id="other">x</p>'
  installDevConsoleTriggers()
})
beforeEach(() => {
  loads = 0
  resetDevConsoleForTest(loader)
  vi.useFakeTimers()
})
afterEach(() => vi.useRealTimers())

const click = (id: string) => document.getElementById(id)!.click()
const keys = (key: string) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, shiftKey: true, altKey: true }))

describe('console triggers', () => {
  it('five clicks on a version text, each within 2 s, open it once; a sixth does nothing', async () => {
    for (let i = 0; i < 5; i++) {
      click('ver')
      vi.advanceTimersByTime(1900)
    }
    await Promise.resolve()
    expect(loads).toBe(1)
    click('ver')
    for (let i = 0; i < 5; i++) click('ver')
    await Promise.resolve()
    expect(loads).toBe(1)
  })

  it('a pause of 2 s starts the count again; clicks elsewhere neither count nor reset', async () => {
    for (let i = 0; i < 4; i++) click('ver')
    vi.advanceTimersByTime(2000)
    click('ver')
    click('other')
    await Promise.resolve()
    expect(loads).toBe(0)
    for (let i = 0; i < 3; i++) click('ver')
    click('other')
    click('ver')
    await Promise.resolve()
    expect(loads).toBe(1)
  })

  it('Ctrl+Shift+Alt+V opens it, in either case; pressing it again does nothing', async () => {
    keys('V')
    await Promise.resolve()
    keys('v')
    await Promise.resolve()
    expect(loads).toBe(1)
  })

  it('a failed load warns and lets a later trigger try again', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const failing = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce(undefined)
    resetDevConsoleForTest(failing)
    await openDevConsole()
    expect(warn).toHaveBeenCalledWith('[vConsole] 加载失败', { message: 'offline' })
    await openDevConsole()
    await openDevConsole()
    expect(failing).toHaveBeenCalledTimes(2)
  })
})
