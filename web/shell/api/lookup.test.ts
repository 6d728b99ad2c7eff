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
  it.each([
    [() => lookup.getProviderPage(), '/merchant-api/v1/provider/page?pageNum=1&pageSize=10000'],
    [
      () => lookup.getProviderPage({ pageSize: 20, name: '国药' }),
      '/merchant-api/v1/provider/page?pageNum=1&pageSize=20&name=%E5%9B%BD%E8%8D%AF',
    ],
    [() => lookup.getDepartmentList(), '/merchant-api/v1/merchant/department/list'],
    [
      () => lookup.getUserList({ merchantStoreId: 3 }),
      '/merchant-api/v1/merchant/user/list?merchantStoreId=3',
    ],
    [() => lookup.getUserDeptList({ storeId: 3 }), '/merchant-api/v1/merchant/user/userDeptList?storeId=3'],
    [
      () => lookup.getRegistrationDoctors({ departmentId: 8 }),
      '/merchant-api/v1/merchant/user/registration?departmentId=8',
    ],
    [
      () => lookup.searchManufacturer({ condition: '华' }),
      '/merchant-api/v1/manufacturer/search?condition=%E5%8D%8E',
    ],
    [() => lookup.getUserSetting(), '/merchant-api/v1/merchant/user/setting/info'],
    [
      () => lookup.getDiseasePage({ pageNum: 1, pageSize: 20 }),
      '/dict-api/v1/disease/page?pageNum=1&pageSize=20',
    ],
    [() => lookup.getMedicalRecordTree(), '/dict-api/v1/medical/record/tree'],
    [() => getDictItems('PAYMENT_TYPE'), '/dict-api/v1/dict/items/PAYMENT_TYPE'],
    [() => getMedicalDictItems('GEND'), '/dict-api/v1/medical/items/GEND'],
  ])('%#: asks for the expected URL', async (call, url) => {
    await call()
    expect(calls).toEqual([url])
  })
})
