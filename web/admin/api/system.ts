import { apiClient } from '@/shell/api/client'
import type { PageResult, Id } from '@/shell/types'
import type {
  Manufacturer,
  MerchantDepartment,
  MerchantInfo,
  MerchantStore,
  MerchantUser,
  OrgNode,
  OutpatientSetting,
  Provider,
  StoreDepts,
} from '@/admin/types'

// Organisation, merchant, institutions, departments, staff, suppliers and manufacturers.

type Query = Record<string, unknown>
const get = <T = unknown>(url: string, params?: Query) => apiClient.get<T>(url, { params })
const post = <T = unknown>(url: string, data?: unknown) => apiClient.post<T>(url, data)

export const getOrgTree = (params: Query) => get<OrgNode[]>('/merchant-api/v1/merchant/org/tree', params)
export const createOrg = (data: OrgNode) => post('/merchant-api/v1/merchant/org/create', data)
export const updateOrg = (data: OrgNode) => post('/merchant-api/v1/merchant/org/update', data)
export const deleteOrg = (data: { id: Id }) => post('/merchant-api/v1/merchant/org/delete', data)

export const getMerchantDetail = (params: { id: Id }) =>
  get<MerchantInfo>('/merchant-api/v1/merchant/detail', params)
export const updateMerchant = (data: MerchantInfo) => post('/merchant-api/v1/merchant/update', data)
export const getStorePage = (params: { pageNum: number; pageSize: number }) =>
  get<PageResult<MerchantStore>>('/merchant-api/v1/merchant/store/page', params)
export const createStore = (data: MerchantStore) => post('/merchant-api/v1/merchant/store/create', data)
export const updateStore = (data: MerchantStore) => post('/merchant-api/v1/merchant/store/update', data)
export const getStoresByMerchant = (params: { merchantId?: Id }) =>
  get<MerchantStore[]>('/merchant-api/v1/merchant/store/merchantId', params)
export const getOutpatientSetting = (params: { merchantStoreId: Id }) =>
  get<OutpatientSetting>('/merchant-api/v1/merchant/outpatient/setting/info', params)
export const updateOutpatientSetting = (data: OutpatientSetting) =>
  post('/merchant-api/v1/merchant/outpatient/setting/update', data)

export const getDepartmentPage = (params: Query) =>
  get<PageResult<MerchantDepartment>>('/merchant-api/v1/merchant/department/page', params)
export const createDepartment = (data: MerchantDepartment) =>
  post('/merchant-api/v1/merchant/department/create', data)
export const updateDepartment = (data: MerchantDepartment) =>
  post('/merchant-api/v1/merchant/department/update', data)
export const deleteDepartment = (data: { id: Id }) =>
  post('/merchant-api/v1/merchant/department/delete', data)

export const getUserList = (params?: Query) =>
  get<MerchantUser[]>('/merchant-api/v1/merchant/user/list', params)
export const getUserPage = (params?: Query) =>
  get<PageResult<MerchantUser>>('/merchant-api/v1/merchant/user/page', params)
export const getUserDetail = (params: { id: Id }) =>
  get<MerchantUser>('/merchant-api/v1/merchant/user/detail', params)
export const createUser = (data: MerchantUser) => post('/merchant-api/v1/merchant/user/create', data)
export const updateUser = (data: MerchantUser) => post('/merchant-api/v1/merchant/user/update', data)
export const deleteUser = (data: { id: Id }) => post('/merchant-api/v1/merchant/user/delete', data)
/** The answer is the whole response (status, headers, body) of a file download. */
export const exportMerchantUsers = (params: Query) =>
  apiClient.get('/merchant-api/v1/merchant/user/export/merchantUser/info', {
    params,
    responseType: 'blob',
  }) as unknown as Promise<{ data: Blob; headers: Record<string, string> }>
export const searchStoreDepts = (params: { condition?: string }) =>
  get<StoreDepts[]>('/merchant-api/v1/merchant/store/dept/search', params)

export const getProviderPage = (params?: Query) =>
  get<PageResult<Provider>>('/merchant-api/v1/provider/page', { pageNum: 1, pageSize: 10000, ...params })
export const saveProvider = (data: Provider) => post('/merchant-api/v1/provider/save', data)
export const updateProvider = (data: Provider) => post('/merchant-api/v1/provider/update', data)
export const deleteProvider = (id: Id) =>
  apiClient.post('/merchant-api/v1/provider/delete', undefined, { params: { id } })

export const getManufacturerPage = (params: Query) =>
  get<PageResult<Manufacturer>>('/merchant-api/v1/manufacturer/page', params)
export const saveManufacturer = (data: Manufacturer) => post('/merchant-api/v1/manufacturer/save', data)
export const updateManufacturer = (data: Manufacturer) => post('/merchant-api/v1/manufacturer/update', data)
