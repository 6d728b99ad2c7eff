import { describe, expect, it, vi } from 'vitest'
import type { ApiEnvelope } from '@/shell/types'
import { useRecordDocument } from './useRecordDocument'

vi.mock('@/shell/utils/feedback', async (original) => ({
  ...(await original<object>()),
  toast: { error: vi.fn() },
}))

type Doc = { stockInCode: string }
const ok = (stockInCode: string): ApiEnvelope<Doc> => ({ code: 200, message: 'ok', result: { stockInCode } })

/** A fetch whose answers the test releases one by one. */
function deferredFetch() {
  const pending = new Map<unknown, (a: ApiEnvelope<Doc>) => void>()
  const fetch = vi.fn(
    (p: { id: unknown }) => new Promise<ApiEnvelope<Doc>>((resolve) => pending.set(p.id, resolve)),
  )
  return { fetch, answer: (id: unknown, a: ApiEnvelope<Doc>) => pending.get(id)?.(a) }
}

describe('useRecordDocument', () => {
  it('opening another document empties the shown one, and a late answer of the first is dropped', async () => {
    const { fetch, answer } = deferredFetch()
    const d = useRecordDocument<Doc>(fetch)
    const first = d.open(1)
    answer(1, ok('RK-A'))
    await first
    expect(d.doc.value?.stockInCode).toBe('RK-A')

    const slow = d.open(2)
    expect(d.doc.value).toBeNull()
    const third = d.open(3)
    answer(3, ok('RK-C'))
    await third
    answer(2, ok('RK-B'))
    await slow
    expect(d.doc.value?.stockInCode).toBe('RK-C')
  })

  it('a failed opening leaves no document and the message; a failed reload keeps what is shown', async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(ok('RK-A'))
      .mockResolvedValueOnce({ code: 500, message: '单据不存在' })
      .mockRejectedValueOnce(new Error('Network Error'))
      .mockResolvedValueOnce({ code: 500, message: '' })
    const d = useRecordDocument<Doc>(fetch)
    await d.open(1)
    expect(await d.reload('阿莫')).toBe(false)
    expect(d.doc.value?.stockInCode).toBe('RK-A')
    expect(d.error.value).toBe('单据不存在')
    expect(fetch).toHaveBeenLastCalledWith({ id: 1, condition: '阿莫' })

    expect(await d.open(2)).toBe(false)
    expect(d.doc.value).toBeNull()
    expect(d.error.value).toBe('获取单据详情失败')
    expect(await d.open(3)).toBe(false)
    expect(d.error.value).toBe('获取单据详情失败')
  })
})
