import { beforeEach, describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter, type RouteRecordRaw } from 'vue-router'
import { guard, routes, RouteSource } from '@/shell/router'

const flatten = (list: RouteRecordRaw[], parent = ''): { full: string; record: RouteRecordRaw }[] =>
  list.flatMap((r) => {
    const full = r.path.startsWith('/') ? r.path : `${parent.replace(/\/$/, '')}/${r.path}`
    return [{ full, record: r }, ...flatten(r.children ?? [], full)]
  })

// The guard and the redirects are under test, not the pages: a stub keeps navigation from loading them.
const Stub = { render: () => null }
const stubbed = (list: RouteRecordRaw[]): RouteRecordRaw[] =>
  list.map(
    (r) =>
      ({
        ...r,
        ...(r.component ? { component: Stub } : {}),
        children: stubbed(r.children ?? []),
      }) as RouteRecordRaw,
  )

function makeRouter() {
  const r = createRouter({ history: createMemoryHistory(), routes: stubbed(routes) })
  r.beforeEach(guard)
  return r
}

beforeEach(() => sessionStorage.clear())

describe('route table', () => {
  const all = flatten(routes)

  it('holds 95 routes with unique names and paths, every redirect landing on a route', () => {
    expect(all).toHaveLength(95)
    expect(new Set(all.map((r) => r.record.name)).size).toBe(95)
    expect(new Set(all.map((r) => r.full)).size).toBe(95)
    const r = makeRouter()
    for (const { record } of all) {
      if (typeof record.redirect === 'string')
        expect(r.resolve(record.redirect).matched.length).toBeGreaterThan(0)
    }
  })

  it('marks the shared inpatient screens with their station', () => {
    const sources = Object.fromEntries(
      all.filter((r) => r.record.meta?.source).map((r) => [r.full, r.record.meta!.source]),
    )
    expect(sources).toEqual({
      '/inpatient-m/settlement': RouteSource.SETTLEMENT,
      '/inpatient-m/discharge-query': RouteSource.SETTLEMENT,
      '/nurse-m/nursing-station': RouteSource.NURSE,
      '/nurse-m/fee-management': RouteSource.NURSE,
      '/doctor-m/clinical-care': RouteSource.DOCTOR,
    })
    expect(all.some((r) => r.record.meta?.keepAlive)).toBe(false)
  })
})

describe('guard', () => {
  it.each([
    ['/', '/login'],
    ['/home', '/login'],
    ['/user/info', '/login'],
    ['/storage-m/warehousing/purchase', '/login'],
    ['/no/such/page', '/login'],
    ['/login', '/login'],
  ])('without a token %s ends on %s', async (from, to) => {
    const r = makeRouter()
    await r.push(from)
    expect(r.currentRoute.value.path).toBe(to)
  })

  it.each([
    ['/', '/home'],
    ['/lab', '/lab/report/outpatient'],
    ['/checkup', '/checkup/report/outpatient'],
    ['/pharmacy-m/allot-m', '/pharmacy-m/allot-m/allot'],
    ['/storage-m/allot-m', '/storage-m/allot-m/allot'],
    ['/storage-m', '/storage-m/store'],
    ['/drg', '/drg/grouping'],
    ['/chs', '/chs/reconciliation'],
    ['/chs/outpatient', '/chs/outpatient'],
    ['/no/such/page', '/no/such/page'],
    ['/login', '/login'],
  ])('with a token %s ends on %s', async (from, to) => {
    sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('t0k'))
    const r = makeRouter()
    await r.push(from)
    expect(r.currentRoute.value.path).toBe(to)
  })

  it('an unknown path with a token matches nothing', async () => {
    sessionStorage.setItem('ACCESS_TOKEN', JSON.stringify('t0k'))
    const r = makeRouter()
    await r.push('/no/such/page')
    expect(r.currentRoute.value.matched).toHaveLength(0)
  })
})
