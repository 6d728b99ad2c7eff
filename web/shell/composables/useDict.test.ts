import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'

const api = vi.hoisted(() => ({ getDictItems: vi.fn(), getMedicalDictItems: vi.fn() }))
vi.mock('@/shell/api/dict', () => api)

// The dictionary cache and the lists live for the whole page: each test gets a fresh page (modules).
async function freshPage() {
  vi.resetModules()
  const [{ useDict }, cache] = await Promise.all([
    import('@/shell/composables/useDict'),
    import('@/shell/api/dictCache'),
  ])
  return { useDict, ...cache }
}

beforeEach(() => vi.clearAllMocks())

describe('the dictionary cache', () => {
  it('components asking for one code at once share one request; the kinds are kept apart', async () => {
    let answer!: (v: unknown) => void
    api.getDictItems.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    api.getMedicalDictItems.mockResolvedValue({ code: 200, message: '', result: [] })
    const { dictItems, medicalDictItems } = await freshPage()
    const asks = [dictItems('GEND'), dictItems('GEND'), medicalDictItems('GEND')]
    answer({ code: 200, message: '', result: [{ value: 1, text: '男' }] })
    const [a, b] = await Promise.all(asks)
    expect(a).toBe(b)
    expect(api.getDictItems).toHaveBeenCalledTimes(1)
    expect(api.getMedicalDictItems).toHaveBeenCalledTimes(1)
    await dictItems('GEND')
    expect(api.getDictItems).toHaveBeenCalledTimes(1)
  })

  it.each([
    [
      'a non-200 answer',
      () => api.getDictItems.mockResolvedValueOnce({ code: 500, message: '字典不存在', result: [] }),
    ],
    ['a failed request', () => api.getDictItems.mockRejectedValueOnce(new Error('network'))],
  ])('%s is not kept: the next ask sends again', async (_, arrange) => {
    arrange()
    api.getDictItems.mockResolvedValue({ code: 200, message: '', result: [{ value: 'a', text: 'A' }] })
    const { dictItems } = await freshPage()
    await dictItems('RC033').catch(() => undefined)
    expect((await dictItems('RC033')).result).toEqual([{ value: 'a', text: 'A' }])
    await dictItems('RC033')
    expect(api.getDictItems).toHaveBeenCalledTimes(2)
  })
})

describe('useDict', () => {
  it('two screens asking for one code share one list and one request', async () => {
    api.getDictItems.mockResolvedValue({
      code: 200,
      result: [
        { value: 310, text: '职工' },
        { value: '390', text: '居民' },
      ],
    })
    const { useDict } = await freshPage()
    const a = useDict().loadDict('CHS_TYPE')
    const b = useDict().loadDict('CHS_TYPE')
    expect(a).toBe(b)
    expect(a.value).toEqual([])
    await flushPromises()
    expect(api.getDictItems).toHaveBeenCalledTimes(1)
    expect(api.getDictItems).toHaveBeenCalledWith('CHS_TYPE')
    expect(b.value).toEqual([
      { value: '310', label: '职工' },
      { value: '390', label: '居民' },
    ])
    expect(useDict().loadDict('CHS_TYPE')).toBe(a)
    expect(api.getDictItems).toHaveBeenCalledTimes(1)
  })

  it('an item falls back to its id, dictId and dictName; one without a label is left out', async () => {
    api.getDictItems.mockResolvedValue({
      code: 200,
      result: [
        { value: '1', text: '口服' },
        { id: 7, dictName: '静滴(ivgtt)' },
        { dictId: 'd9', text: '外用', dictName: '不读' },
        { value: '4', text: '' },
        { value: '5', text: '  ', dictName: '' },
      ],
    })
    const { useDict } = await freshPage()
    const list = useDict().loadDict('TJ')
    await flushPromises()
    expect(list.value).toEqual([
      { value: '1', label: '口服' },
      { value: '7', label: '静滴(ivgtt)' },
      { value: 'd9', label: '外用' },
    ])
  })

  it('medical codes come from the insurance dictionary', async () => {
    api.getMedicalDictItems.mockResolvedValue({ code: 200, result: [{ value: '11', text: '普通门诊' }] })
    const { useDict } = await freshPage()
    const list = useDict().loadDict('MED_TYPE', true)
    await flushPromises()
    expect(api.getDictItems).not.toHaveBeenCalled()
    expect(list.value).toEqual([{ value: '11', label: '普通门诊' }])
  })

  it.each([
    [
      'a non-200 answer',
      () => api.getDictItems.mockResolvedValueOnce({ code: 500, message: '字典不存在', result: [] }),
    ],
    ['a failed request', () => api.getDictItems.mockRejectedValueOnce(new Error('network'))],
  ])('%s leaves the list empty; the next ask fills the same list', async (_, arrange) => {
    arrange()
    api.getDictItems.mockResolvedValue({ code: 200, result: [{ value: 1, text: '一' }] })
    const { useDict } = await freshPage()
    const list = useDict().loadDict('RC033')
    await flushPromises()
    expect(list.value).toEqual([])
    expect(useDict().loadDict('RC033')).toBe(list)
    await flushPromises()
    expect(list.value).toEqual([{ value: '1', label: '一' }])
    expect(api.getDictItems).toHaveBeenCalledTimes(2)
  })
})
