import { beforeEach, describe, expect, it, vi } from 'vitest'

// The view service answers pages of `total` cases; each call is recorded.
const calls: Record<string, unknown>[] = []
let total = 0
let cap = Infinity // the most rows the service puts on a page, whatever is asked
vi.mock('@/shell/api/client', () => ({
  createJsonInstance: () => ({
    interceptors: { response: { use: () => 0 } },
    get: (_url: string, config: { params: { pageNum: number; pageSize: number } }) => {
      calls.push(config.params)
      const { pageNum } = config.params
      const pageSize = Math.min(config.params.pageSize, cap)
      const from = (pageNum - 1) * pageSize
      const list = Array.from({ length: Math.max(0, Math.min(pageSize, total - from)) }, (_, i) => ({
        patientCode: `ZY${from + i}`,
      }))
      return Promise.resolve({ code: 200, message: 'ok', result: { list, total } })
    },
  }),
}))

const { fetchAllViewCases } = await import('./drgViewClient')

describe('view service cases', () => {
  beforeEach(() => {
    calls.length = 0
    cap = Infinity
  })

  it('asks by 300 and steps by the pages a service answers that holds fewer', async () => {
    total = 650
    cap = 100
    const r = await fetchAllViewCases({ storeName: '医院' })
    expect(calls[0]).toMatchObject({ pageNum: 1, pageSize: 300 })
    expect(r.ok && r.list.map((c) => c.patientCode)).toEqual(Array.from({ length: 650 }, (_, i) => `ZY${i}`))
  })

  it.each([
    [650, 300, 650, 3],
    [300, 300, 300, 1],
    [0, 300, 0, 1],
    [7200, 1000, 5000, 5], // stops at the most one update takes
  ])('a total of %i in pages of %i brings %i cases in %i calls', async (all, size, got, pages) => {
    total = all
    const r = await fetchAllViewCases({ storeName: '医院' }, size)
    expect(r.ok && r.list.length).toBe(got)
    expect(r.ok && r.total).toBe(all)
    expect(calls.map((c) => c.pageNum)).toEqual(Array.from({ length: pages }, (_, i) => i + 1))
  })
})
