import { describe, expect, it, vi } from 'vitest'

// The assistant's month holds 45 results, answered 20 a page whatever is asked.
const rows = Array.from({ length: 45 }, (_, i) => ({
  setl_id: `S${i}`,
  place_drg_codg: 'ES25',
  place_drg_name: '呼吸',
}))
vi.mock('@/insurance/api/atomic', () => ({
  postQueryDrgGrpRsltListPageApi: (q: { page_num: number }) =>
    Promise.resolve({
      code: 200,
      message: 'ok',
      result: { data: rows.slice((q.page_num - 1) * 20, q.page_num * 20), recordCounts: rows.length },
    }),
}))

const { allResultRows, chsDrgEntries } = await import('./queryResult')

describe('insurance results write-back', () => {
  it('takes every page of the query, not only the one shown', async () => {
    const r = await allResultRows({ setl_ym: '202612', setl_id: '' })
    expect(r.ok && r.rows.length).toBe(45)
    const entries = chsDrgEntries(r.ok ? r.rows : [])
    expect(entries[44]).toEqual({ setlId: 'S44', chsDrgCode: 'ES25', chsDrgName: '呼吸' })
  })
})
