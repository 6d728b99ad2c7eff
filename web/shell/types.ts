// Records the shell keeps in the session. The business server decides their content; these are
// the fields the interface reads.

/** One institution (store) the user may work for. The full record belongs to the institution settings. */
export interface MerchantStore {
  id: number | string
  merchantId?: number | string
  organizationName?: string
  /** 1 clinic, 2 drugstore, 3 hospital */
  organizationType?: number
  medicalType?: number | string
  settleType?: number | string
  mechanismNumber?: string
  mechanismName?: string
  regionalNumber?: string
  [field: string]: unknown
}

/** The staff record inside the login result. */
export interface LoginStaffInfo {
  id?: number | string
  userId?: number | string
  userName?: string
  mobile?: string
  chsCode?: string
  deptId?: number | string
  departmentName?: string
  deptName?: string
  merchantDeptName?: string
  jobName?: string
  postName?: string
  jobTitle?: string
  /** institution id (as text) → the user's department name there */
  storeDeptMap?: Record<string, string>
  [field: string]: unknown
}

/** The login result, stored whole as USER_INFO. */
export interface LoginUser {
  token: string
  tokenName: string
  tokenPrefix: string
  userId: number | string
  merchantId: number | string
  userName?: string
  nickName?: string
  realName?: string
  mobile?: string
  pwdResetTime?: string | null
  hisCode?: string
  chsCode?: string
  storeList?: MerchantStore[]
  userInfo?: LoginStaffInfo
  [field: string]: unknown
}

/** A node of the user's menu tree. */
export interface MenuNode {
  id: number | string
  name: string
  /** a route path, with or without a leading or trailing "/" */
  component?: string
  /** an image URL; first-level nodes carry one */
  icon?: string
  children?: MenuNode[]
  [field: string]: unknown
}

/** The envelope of every business answer. */
export interface ApiEnvelope<T = unknown> {
  code: number
  message: string
  result: T
}

/** The result of a list request. */
export interface PageResult<T = unknown> {
  list: T[]
  total: number
}
