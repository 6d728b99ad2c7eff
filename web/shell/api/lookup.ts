import { apiClient, request } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'

// Master-data lookups shared by many screens. Each passes the caller's query on unchanged and
// resolves with the envelope; the calling screen checks code 200.

type Query = Record<string, unknown>

const get = <T = unknown>(url: string, params?: Query) => apiClient<T>({ url, method: 'get', params })

export const getDepartmentList = (params?: Query) => get('/merchant-api/v1/merchant/department/list', params)

export const getUserList = (params: { merchantStoreId?: string | number } & Query) =>
  get('/merchant-api/v1/merchant/user/list', params)

export const getUserDeptList = (params: { storeId?: string | number } & Query) =>
  get('/merchant-api/v1/merchant/user/userDeptList', params)

export const searchStoreDepts = (params?: Query) => get('/merchant-api/v1/merchant/store/dept/search', params)

export const getRegistrationDoctors = (params: { departmentId?: string | number } & Query) =>
  get('/merchant-api/v1/merchant/user/registration', params)

export const getOutpatientSetting = (params?: Query) =>
  get('/merchant-api/v1/merchant/outpatient/setting/info', params)

export const getUserSetting = () => get('/merchant-api/v1/merchant/user/setting/info')

/** All suppliers in one page unless the caller asks otherwise. */
export const getProviderPage = (params?: Query) =>
  get<PageResult>('/merchant-api/v1/provider/page', { pageNum: 1, pageSize: 10000, ...params })

export const searchManufacturer = (params: { condition?: string } & Query) =>
  get('/merchant-api/v1/manufacturer/search', params)

export const getDiseasePage = (params?: Query) => get<PageResult>('/dict-api/v1/disease/page', params)

export const getTcmDiagnosisPage = (params?: Query) =>
  get<PageResult>('/dict-api/v1/tcm/diagnosis/page', params)

export const getTcmSyndromePage = (params?: Query) =>
  get<PageResult>('/dict-api/v1/tcm/syndrome/page', params)

export const getDiseaseDirectoryPage = (params?: Query) =>
  get<PageResult>('/dict-api/v1/disease/directory/page', params)

export const getMedicalRecordTree = (params?: Query) =>
  request({ url: '/dict-api/v1/medical/record/tree', method: 'get', params })

export const getAcupointTree = (params?: Query) => get('/dict-api/v1/acupoint/tree', params)

export const getExaminePartTree = (params?: Query) => get('/dict-api/v1/examine/part/tree', params)

export const getProjectClassCode = (params?: Query) => get('/dict-api/v1/project/class/code', params)
