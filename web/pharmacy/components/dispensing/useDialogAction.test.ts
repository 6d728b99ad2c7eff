import { beforeEach, describe, expect, it, vi } from 'vitest'

const msg = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: msg.error, success: msg.success, warning: vi.fn(), info: vi.fn() },
}))

import { useDialogAction } from './useDialogAction'
import type { ApiEnvelope } from '@/shell/types'

const envelope = (code: number, message = ''): ApiEnvelope<unknown> => ({ code, message, result: null })

beforeEach(() => vi.clearAllMocks())

describe('the OK button of the dispensing dialogs', () => {
  it.each([
    ['a 200 answer', () => Promise.resolve(envelope(200)), '发药成功', null, 1],
    [
      'a refusal',
      () => Promise.resolve(envelope(400, '该发药单已发药，不能发药')),
      null,
      '该发药单已发药，不能发药',
      0,
    ],
    ['a refusal without text', () => Promise.resolve(envelope(500)), null, '操作失败', 0],
    ['a failed call', () => Promise.reject(new Error('down')), null, '操作失败', 0],
  ])('after %s', async (_, call, success, error, doneCalls) => {
    const done = vi.fn()
    const { run, sending } = useDialogAction(done)
    await run(call, '发药成功')
    expect(msg.success.mock.calls.map((c) => String(c[0]))).toEqual(success ? [success] : [])
    expect(msg.error.mock.calls.map((c) => String(c[0]))).toEqual(error ? [error] : [])
    expect(done).toHaveBeenCalledTimes(doneCalls)
    expect(sending.value).toBe(false)
  })

  it('sends one call at a time', async () => {
    let answer: (v: ApiEnvelope<unknown>) => void = () => undefined
    const call = vi.fn(() => new Promise<ApiEnvelope<unknown>>((r) => (answer = r)))
    const done = vi.fn()
    const { run, sending } = useDialogAction(done)
    const first = run(call, '审核成功')
    expect(sending.value).toBe(true)
    await run(call, '审核成功')
    answer(envelope(200))
    await first
    expect(call).toHaveBeenCalledTimes(1)
    expect(done).toHaveBeenCalledTimes(1)
  })
})
