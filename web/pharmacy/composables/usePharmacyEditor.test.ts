import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ getProjectClassList: vi.fn(), error: vi.fn() }))
vi.mock('@/shell/api/catalogue', () => ({ getProjectClassList: api.getProjectClassList }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error, success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))

import { scopeList, usePharmacyEditor } from './usePharmacyEditor'

const TREE = [
  {
    value: '01',
    dictName: '药品',
    children: [
      { value: '3', dictName: '西药' },
      { value: '5', dictName: '中成药' },
      { value: '9', dictName: '中草药' },
    ],
  },
  { value: '02', dictName: '耗材', children: [{ value: '7', dictName: '医用耗材' }] },
]

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.clear()
  sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 12, organizationName: '城东诊所' }))
  api.getProjectClassList.mockResolvedValue({ code: 200, message: 'ok', result: TREE })
})

async function editor() {
  const e = usePharmacyEditor()
  await e.loadClasses()
  return e
}

describe('pharmacy editor', () => {
  it.each([
    ['3,5,', ['3', '5']],
    [',3,,5', ['3', '5']],
    [
      ['3', '5'],
      ['3', '5'],
    ],
    ['', []],
    [null, []],
  ])('stored scope %j opens as %j', (stored, list) => {
    expect(scopeList(stored)).toEqual(list)
  })

  it('offers the finance classes of every type but 中草药, and a new pharmacy starts on the current institution', async () => {
    const e = await editor()
    expect(e.scopeOptions.value.map((c) => c.dictName)).toEqual(['西药', '中成药', '医用耗材'])
    e.fill(null)
    expect(e.form.value).toMatchObject({ merchantStoreId: 12, businessScope: [], category: undefined })
    expect(e.categoryLocked.value).toBe(false)
  })

  it('switching a new pharmacy 西→中→西 leaves an empty scope; 中 holds the 中草药 value', async () => {
    const e = await editor()
    e.fill(null)
    e.changeCategory(1)
    e.form.value.businessScope = ['3', '7']
    e.changeCategory(2)
    expect(e.form.value.businessScope).toEqual(['9'])
    expect(e.isChinese.value).toBe(true)
    e.changeCategory(1)
    expect(e.form.value.businessScope).toEqual([])
  })

  it('an existing 中药房 keeps its stored scope, one without scope gets 中草药, and its category is locked', async () => {
    const e = await editor()
    e.fill({ id: 4, category: '2', businessScope: '5,' })
    expect(e.form.value.businessScope).toEqual(['5'])
    expect(e.form.value.category).toBe(2)
    expect(e.categoryLocked.value).toBe(true)
    e.fill({ id: 5, category: 2, businessScope: '' })
    expect(e.form.value.businessScope).toEqual(['9'])
    e.fill({ id: 6, category: 'x', businessScope: '3' })
    expect(e.form.value.category).toBeUndefined()
  })

  it('sends the scope joined by ","', async () => {
    const e = await editor()
    e.fill({ id: 4, pharmacyName: '西药房', category: 1, businessScope: '3,5,', merchantStoreId: 12 })
    expect(e.payload()).toMatchObject({ id: 4, category: 1, businessScope: '3,5', merchantStoreId: 12 })
  })

  it('a failed class load says so and is tried again at the next opening', async () => {
    api.getProjectClassList.mockResolvedValueOnce({ code: 500, message: '', result: null })
    const e = usePharmacyEditor()
    await e.loadClasses()
    expect(api.error).toHaveBeenCalledWith('获取经营范围失败')
    await e.loadClasses()
    await e.loadClasses()
    expect(api.getProjectClassList).toHaveBeenCalledTimes(2)
    expect(e.herbValue.value).toBe('9')
  })
})
