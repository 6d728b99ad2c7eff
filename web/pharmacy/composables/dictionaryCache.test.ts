import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ getDictItems: vi.fn(), getMedicalDictItems: vi.fn(), error: vi.fn() }))
vi.mock('@/shell/api/dict', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error },
}))

import { CACHED_DICT_CODES, loadCachedDictionaries, readStoredDictionaries } from './dictionaryCache'
import { SessionKey, setSessionItem } from '@/shell/session'
import { clearDictCache } from '@/shell/api/dictCache'

const KEY = SessionKey.pharmacyDataOptions
const item = (code: string) => [{ value: `${code}1`, text: `${code}文本`, dictId: 1 }]
const allLists = () => Object.fromEntries(CACHED_DICT_CODES.map((c) => [`${c}List`, item(c)]))

beforeEach(() => {
  // Each test is a fresh page: nothing kept from the one before.
  clearDictCache()
  sessionStorage.clear()
  vi.clearAllMocks()
  api.getDictItems.mockImplementation((code: string) =>
    Promise.resolve({ code: 200, message: '', result: item(code) }),
  )
})

describe('the editor dictionary cache', () => {
  it('asks the twelve codes in order and stores the copy when all answered', async () => {
    const lists = await loadCachedDictionaries()
    expect(api.getDictItems.mock.calls.map(([c]) => c)).toEqual([...CACHED_DICT_CODES])
    expect(lists.DWList).toEqual(item('DW'))
    expect(JSON.parse(sessionStorage.getItem(KEY)!)).toEqual(allLists())
  })

  it('a complete stored copy asks nothing', async () => {
    setSessionItem(KEY, allLists())
    expect(await loadCachedDictionaries()).toEqual(allLists())
    expect(api.getDictItems).not.toHaveBeenCalled()
  })

  it.each([
    ['lacks a list', () => ({ ...allLists(), HLDWList: undefined })],
    ['has a list that is no list', () => ({ ...allLists(), CDSList: 'x' })],
    ['is no object', () => 'text'],
  ])('a stored copy that %s is asked again', async (_, stored) => {
    setSessionItem(KEY, stored())
    expect(readStoredDictionaries()).toBeNull()
    await loadCachedDictionaries()
    expect(api.getDictItems).toHaveBeenCalledTimes(12)
    expect(readStoredDictionaries()).toEqual(allLists())
  })

  it.each([
    ['a non-200 answer', () => Promise.resolve({ code: 500, message: '字典服务异常', result: null })],
    ['a transport failure', () => Promise.reject(new Error('Network Error'))],
  ])('%s stores nothing and leaves that list out', async (_, failure) => {
    api.getDictItems.mockImplementation((code: string) =>
      code === 'PC' ? failure() : Promise.resolve({ code: 200, message: '', result: item(code) }),
    )
    const lists = await loadCachedDictionaries()
    expect(lists.PCList).toBeUndefined()
    expect(lists.TJList).toEqual(item('TJ'))
    expect(sessionStorage.getItem(KEY)).toBeNull()
  })

  it('shows the message of a refused list', async () => {
    api.getDictItems.mockImplementation((code: string) =>
      Promise.resolve(code === 'DW' ? { code: 500, message: '字典服务异常' } : { code: 200, result: [] }),
    )
    await loadCachedDictionaries()
    expect(api.error).toHaveBeenCalledWith('字典服务异常')
  })
})
