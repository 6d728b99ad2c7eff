import { beforeEach, describe, expect, it, vi } from 'vitest'

const ui = vi.hoisted(() => ({ error: vi.fn() }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))

import { usePagedList, pageQuery } from './usePagedList'

type Answer = { code: number; message: string; result: { list: string[]; total: number } | null }
const page = (list: string[], total = list.length): Answer => ({
  code: 200,
  message: '',
  result: { list, total },
})
const refused = (message: string): Answer => ({ code: 500, message, result: null })

/** A call whose answer the case settles by hand, in any order. */
function deferred() {
  let settle!: (a: Answer | Error) => void
  const promise = new Promise<Answer>((resolve, reject) => {
    settle = (a) => (a instanceof Error ? reject(a) : resolve(a))
  })
  return { promise, settle }
}

beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
})

describe('usePagedList', () => {
  // Two loads in flight, answered in `order`: only the latest load's answer lands, and the loading
  // flag ends with the latest load whichever answer comes first.
  it.each([
    { name: 'an older answer after a newer one is dropped', order: [1, 0], late: page(['old'], 3) },
    { name: 'an older refusal after a newer answer says nothing', order: [1, 0], late: refused('旧的失败') },
    { name: 'an older answer before the newer one is dropped too', order: [0, 1], late: page(['old'], 3) },
  ])('$name', async ({ order, late }) => {
    const calls = [deferred(), deferred()]
    const answers = [late, page(['new'], 9)]
    const fetch = vi.fn().mockReturnValueOnce(calls[0].promise).mockReturnValueOnce(calls[1].promise)
    const list = usePagedList<string>(fetch, pageQuery, '[test]')

    const loads = [list.load(), list.load()]
    expect(list.loading.value).toBe(true)
    calls[order[0]].settle(answers[order[0]])
    await loads[order[0]]
    expect(list.loading.value).toBe(order[0] !== 1)
    calls[order[1]].settle(answers[order[1]])
    await Promise.all(loads)
    expect(list.loading.value).toBe(false)
    expect(list.rows.value).toEqual(['new'])
    expect(list.pagination.total).toBe(9)
    expect(ui.error).not.toHaveBeenCalled()
  })

  it('a load says whether its answer landed; a dropped load lands nothing and ends the loading flag', async () => {
    const held = deferred()
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(page(['a']))
      .mockReturnValueOnce(held.promise)
    const list = usePagedList<string>(fetch, pageQuery, '[test]')
    expect(await list.load()).toBe(true)
    const late = list.load()
    list.drop()
    expect(list.loading.value).toBe(false)
    held.settle(page(['late'], 5))
    expect(await late).toBe(false)
    expect(list.rows.value).toEqual(['a'])
    fetch.mockResolvedValueOnce(refused('不行'))
    expect(await list.load()).toBe(false)
  })

  // After a shown page, a load that is refused or fails keeps the rows and the total.
  it.each([
    {
      name: 'a refused answer shows its message',
      answer: refused('查询条件有误'),
      shown: [['查询条件有误']],
    },
    {
      name: 'a refused answer without a message shows the fallback',
      answer: refused(''),
      shown: [['操作失败']],
    },
    { name: 'a failed request is only logged', answer: new Error('Network Error'), shown: [] },
  ])('$name and keeps the rows', async ({ answer, shown }) => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(page(['a', 'b'], 42))
      .mockImplementationOnce(() =>
        answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer),
      )
    const list = usePagedList<string>(fetch, pageQuery, '[test]')
    await list.load()
    await list.load()
    expect(list.rows.value).toEqual(['a', 'b'])
    expect(list.pagination.total).toBe(42)
    expect(list.loading.value).toBe(false)
    expect(ui.error.mock.calls).toEqual(shown)
  })

  it('a 200 answer without a result empties the list', async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(page(['a'], 1))
      .mockResolvedValueOnce({ code: 200, message: '' })
    const list = usePagedList<string>(fetch, pageQuery, '[test]')
    await list.load()
    await list.load()
    expect(list.rows.value).toEqual([])
    expect(list.pagination.total).toBe(0)
  })

  it('asks for the page among the filters; a failure with `failed` set is shown', async () => {
    const fetch = vi.fn().mockRejectedValueOnce(new Error('timeout')).mockResolvedValueOnce(refused(''))
    const list = usePagedList<string, { kind: string; pageNum: number; pageSize: number }>(
      fetch,
      (p) => ({ kind: 'a', ...pageQuery(p) }),
      '[test]',
      { refused: '查询失败', failed: '查询失败' },
    )
    await list.handleCurrentChange(3)
    expect(fetch).toHaveBeenLastCalledWith({ kind: 'a', pageNum: 3, pageSize: 20 })
    await list.handleSizeChange(50)
    expect(fetch).toHaveBeenLastCalledWith({ kind: 'a', pageNum: 3, pageSize: 50 })
    expect(ui.error.mock.calls).toEqual([['查询失败'], ['查询失败']])
    expect(console.error).toHaveBeenCalledTimes(1)
  })
})
