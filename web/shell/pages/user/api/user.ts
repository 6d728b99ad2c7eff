// Calls of the user centre and the personal settings.
import { apiClient } from '@/shell/api/client'

export interface MerchantUserEdu {
  id?: number | string
  schoolName?: string
  education?: string
  professional?: string
  /** "YYYY-MM" */
  endTime?: string
  schoolExperience?: string
}

/** The staff record as the user centre reads and writes it. */
export interface MerchantUserDetail {
  id?: number | string
  onboardTime?: string
  status?: number | string
  idCard?: string
  gender?: number | string
  jobName?: string
  mobile?: string
  jobTitle?: string
  userName?: string
  doctorType?: number | string
  wechatCode?: string
  email?: string
  /** "YYYY-MM-DD" */
  birthday?: string
  address?: string
  goodAtContent?: string
  introduce?: string
  merchantUserEduList?: MerchantUserEdu[]
  [field: string]: unknown
}

export interface UserSetting {
  defaultWesternPharmacyId?: number | string | null
  defaultChinesePharmacyId?: number | string | null
}

export interface PharmacyOption {
  id: number | string
  pharmacyName: string
}

export const getUserDetail = (id: number | string) =>
  apiClient.get<MerchantUserDetail>('/merchant-api/v1/merchant/user/detail', { params: { id } })

export const updateUser = (record: MerchantUserDetail) =>
  apiClient.post<null>('/merchant-api/v1/merchant/user/update', record)

export const updateUsername = (body: { uuid: string; mobile: string; username: string }) =>
  apiClient.post<null>('/auth-api/v1/auth/update/username', body)

export const updateMobile = (body: { mobile: string; newMobile: string; code: string }) =>
  apiClient.post<null>('/auth-api/v1/auth/update/mobile', body)

export const getUserSetting = () => apiClient.get<UserSetting>('/merchant-api/v1/merchant/user/setting/info')

export const updateUserSetting = (body: UserSetting) =>
  apiClient.post<null>('/merchant-api/v1/merchant/user/setting/update', body)

/** category 1: western pharmacies; 2: Chinese herbal pharmacies. */
export const getPharmacyList = (category: 1 | 2) =>
  apiClient.get<PharmacyOption[]>('/goods-api/v1/pharmacy/list', { params: { category } })
