import { beforeEach, describe, expect, it, vi } from 'vitest'
import axios from 'axios'

const calls = vi.hoisted(() => [] as string[])
vi.mock('@/shell/router', () => ({ router: { push: vi.fn() } }))

import { apiClient } from '@/shell/api/client'
import * as lookup from '@/shell/api/lookup'
import { getDictItems, getMedicalDictItems } from '@/shell/api/dict'

// Records the final URL of each request instead of sending it.
beforeEach(() => {
  calls.length = 0
  apiClient.defaults.adapter = async (config) => {
    calls.push(axios.getUri(config).replace(/^https?:\/\/[^/]+/, ''))
    return {
      data: { code: 200, message: '', result: [] },
      status: 200,
      statusText: 'OK',
      headers: {},
      config,
    }
  }
})

describe('shared lookups', () => {
  it('a dictionary code stays one path segment, whatever it holds', async () => {
    await getDictItems('A/B ?#甲')
    await getMedicalDictItems('../GEND')
    expect(calls).toEqual([
      '/dict-api/v1/dict/items/A%2FB%20%3F%23%E7%94%B2',
      '/dict-api/v1/medical/items/..%2FGEND',
    ])
  })

  it('the supplier list comes in one page of 10000 unless the caller pages it; filters pass through', async () => {
    await lookup.getProviderPage()
    await lookup.getProviderPage({ pageSize: 20, name: '国药' })
    const queries = calls.map((url) => Object.fromEntries(new URL(url, 'http://x').searchParams))
    expect(queries).toEqual([
      { pageNum: '1', pageSize: '10000' },
      { pageNum: '1', pageSize: '20', name: '国药' },
    ])
  })
})
