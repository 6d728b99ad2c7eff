import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ getUserList: vi.fn() }))
vi.mock('@/shell/api/lookup', () => ({ getUserList: api.getUserList }))

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.clear()
})

describe('useStaffList', () => {
  const staff = [
    { id: 31, userName: '刘主治', jobName: '医生' },
    { id: 41, name: '周护士', jobName: '护士' },
    { id: 51, jobName: '医生' },
  ]
  const login = (user: Record<string, unknown>) => sessionStorage.setItem('USER_INFO', JSON.stringify(user))
  const load = async (options?: Record<string, unknown>) =>
    (await import('@/shell/composables/useStaffList')).useStaffList(options)

  it('asks for the user department by default and makes the options', async () => {
    login({ userId: 31, userInfo: { deptId: 7 } })
    api.getUserList.mockResolvedValue({ code: 200, result: staff })
    const s = await load()
    const pending = s.loadStaffOptions()
    expect(s.loading.value).toBe(true)
    await pending
    expect(s.loading.value).toBe(false)
    expect(api.getUserList).toHaveBeenCalledWith({ merchantDeptId: 7 })
    expect(s.staffOptions.value).toEqual([
      { label: '刘主治', value: '31', jobName: '医生' },
      { label: '周护士', value: '41', jobName: '护士' },
      { label: '-', value: '51', jobName: '医生' },
    ])
    expect(s.auditorList.value[0]).toEqual({ id: '31', userName: '刘主治' })
    expect(s.currentUserId.value).toBe('31')
    expect(s.defaultAuditorId.value).toBe('31')
    expect(s.forceEdit.value).toBe(false)
  })

  it.each([
    ['no department filter', { filterByDept: false }, {}, {}],
    ['the options department', { deptId: 3 }, {}, { merchantDeptId: 3 }],
    ['the call department wins', { deptId: 3 }, { deptId: 9 }, { merchantDeptId: 9 }],
  ])('%s', async (_, options, params, query) => {
    login({ userId: 1, userInfo: { deptId: 7 } })
    api.getUserList.mockResolvedValue({ code: 200, result: [] })
    const s = await load(options)
    await s.loadStaffOptions(params)
    expect(api.getUserList).toHaveBeenCalledWith(query)
  })

  it('keeps one job when asked, by the call or by the options', async () => {
    api.getUserList.mockResolvedValue({ code: 200, result: staff })
    const s = await load({ jobName: '医生', filterByDept: false })
    await s.loadStaffOptions()
    expect(s.staffOptions.value.map((o) => o.value)).toEqual(['31', '51'])
    await s.loadStaffOptions({ jobName: '护士' })
    expect(s.staffOptions.value.map((o) => o.value)).toEqual(['41'])
  })

  it('a user outside the list gets the first member as default auditor and forceEdit', async () => {
    login({ userInfo: { userId: 99 } })
    api.getUserList.mockResolvedValue({ code: 200, result: staff })
    const s = await load({ filterByDept: false })
    await s.loadStaffOptions()
    expect(s.currentUserId.value).toBe('99')
    expect(s.defaultAuditorId.value).toBe('31')
    expect(s.forceEdit.value).toBe(true)
  })

  it.each([
    ['a non-200 answer', () => api.getUserList.mockResolvedValueOnce({ code: 500, message: '失败' })],
    ['a failed request', () => api.getUserList.mockRejectedValueOnce(new Error('network'))],
  ])('%s logs and keeps the old options', async (_, arrange) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    api.getUserList.mockResolvedValueOnce({ code: 200, result: staff })
    const s = await load({ filterByDept: false })
    await s.loadStaffOptions()
    arrange()
    await s.loadStaffOptions()
    expect(s.staffOptions.value).toHaveLength(3)
    expect(s.loading.value).toBe(false)
    expect(error.mock.calls[0][0]).toBe('加载医护人员列表失败:')
  })

  describe('in a chosen institution', () => {
    // The login's deptId (7) is the user's department elsewhere; here she sits in 12.
    const here = [
      { id: 31, userName: '刘主治', jobName: '医生', deptId: 12 },
      { id: 32, userName: '陈医生', jobName: '医生', deptId: 12 },
      { id: 61, userName: '赵药师', jobName: '药剂', deptId: 15 },
    ]
    const chosen = async (options: Record<string, unknown>, params = {}) => {
      login({ userId: 31, userInfo: { deptId: 7 } })
      sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 3, organizationName: '医院' }))
      api.getUserList.mockResolvedValue({ code: 200, result: here })
      const s = await load(options)
      await s.loadStaffOptions(params)
      return s.staffOptions.value.map((o) => o.value)
    }

    it.each([
      ['her own department there by default', {}, {}, { merchantStoreId: 3 }, ['31', '32']],
      [
        'the whole institution without a department filter',
        { filterByDept: false },
        {},
        { merchantStoreId: 3 },
        ['31', '32', '61'],
      ],
      [
        'a department asked for',
        {},
        { deptId: 15 },
        { merchantStoreId: 3, merchantDeptId: 15 },
        ['31', '32', '61'],
      ],
      [
        'one job of the institution',
        { filterByDept: false, jobName: '药剂' },
        {},
        { merchantStoreId: 3 },
        ['61'],
      ],
    ])('%s', async (_, options, params, query, ids) => {
      expect(await chosen(options, params)).toEqual(ids)
      expect(api.getUserList).toHaveBeenCalledWith(query)
    })
  })

  it('no staff and no user: no default auditor', async () => {
    api.getUserList.mockResolvedValue({ code: 200, result: [] })
    const s = await load()
    await s.loadStaffOptions()
    expect(api.getUserList).toHaveBeenCalledWith({})
    expect(s.defaultAuditorId.value).toBe('')
    expect(s.currentUserId.value).toBe('')
  })
})
