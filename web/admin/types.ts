// Records of the administration screens, as the business server sends and keeps them.
import type { Id, MerchantStore as ShellMerchantStore } from '@/shell/types'

export interface Role {
  id: Id
  name: string
  code: string
  remark?: string
}

export interface OrgNode {
  id?: Id
  parentId?: Id
  orgName?: string
  location?: string
  establishedTime?: string
  responsibleName?: string
  responsibleMobile?: string
  orgMemberNumber?: number
  introduction?: string
  remark?: string
  merchantId?: Id
  children?: OrgNode[]
}

export interface MerchantInfo {
  id?: Id
  contactName?: string
  contactMobile?: string
  merchantName?: string
  institutionRegistrationCert?: string
  corporateName?: string
  idCard?: string
  description?: string
  idCardFront?: string
  idCardVerso?: string
  businessLicense?: string
  institutionalBusinessLicenses?: string
  coverImage?: string
}

/** 0 under review, 1 approved, 2 rejected */
export type StoreExamineStatus = 0 | 1 | 2
export type StoreMedicalStatus = 0 | 1 | 2

export interface MerchantStore extends ShellMerchantStore {
  organizationName?: string
  organizationType?: 1 | 2 | 3
  address?: string
  province?: string
  city?: string
  area?: string
  longitude?: number | string
  latitude?: number | string
  contactName?: string
  contactMobile?: string
  storeManagerId?: Id
  userList?: string[]
  userName?: string
  idCard?: string
  idCardFront?: string
  idCardVerso?: string
  businessCertificate?: string
  businessLicense?: string
  institutionalIntroduction?: string
  isHeadOffice?: number | boolean
  examineStatus?: StoreExamineStatus
  remark?: string
  medicalStatus?: StoreMedicalStatus
  medicalRemark?: string
  hospitalLevel?: number
  medinsType?: string
  medical?: string
  medicalIp?: string
  localClearingHouseCode?: string
  codeTrustEnterpriseName?: string
  codeTrustRefEntId?: string
}

/** 1 内网 (through a switch in the institution's network), 2 外网 (directly, by enterprise id) */
export type CodeTrustDeployType = 1 | 2

/** The institution's link to the traceability platform, as the server answers it. */
export interface CodeTrustConfig {
  merchantStoreId?: Id
  deployType?: number | string
  switchIp?: string
  /** Whether a switch token is stored; the token itself is never answered. */
  switchTokenSet?: boolean
  refEntId?: string
  enterpriseName?: string
  /** "0" 审核中, "1" 审核通过, "2" 审核驳回 */
  auditStatus?: string | number
  /** "0" 未授权, "1" 已授权, "2" 授权失效 */
  authStatus?: string | number
  auditRemark?: string
}

export interface CodeTrustCheck {
  success?: boolean | number | string
  msgInfo?: string
  entName?: string
}

export interface OutpatientSetting {
  merchantStoreId?: Id
  prescriptionModifyTimeScope?: 1 | 2 | 3 | ''
  prescriptionPrintShowPrice?: boolean | ''
  prescriptionInventoryNotEnough?: boolean | ''
  prescriptionSpecifyBatch?: boolean | ''
  prescriptionLockInventory?: boolean | ''
}

export interface MerchantDepartment {
  id?: Id
  merchantStoreId?: Id
  merchantStoreName?: string
  merchantOrgId?: Id
  departmentCode?: string
  departmentName?: string
  caty?: string
  establishedTime?: string
  responsibleName?: string
  responsibleMobile?: string
  userList?: string[]
  deptMemberNumber?: number
  introduction?: string
  overallCode?: string
  approveBedNumber?: number | string
  doctorNumber?: number | string
  nurseNumber?: number | string
  pharmacistNumber?: number | string
  techniciansNumber?: number | string
  medicalServiceScope?: string
}

export interface MerchantUserEdu {
  index?: number
  schoolName?: string
  education?: string
  professional?: string
  startTime?: string
  endTime?: string
  timeRange?: [string, string] | null
}

/** An institution with its departments, as the staff page's tree lists them. */
export interface StoreDepts {
  merchantStoreId: Id
  merchantStoreName: string
  storeOrDeptList: { merchantDeptId: Id; merchantDeptName: string }[]
}

export interface MerchantUser {
  id?: Id
  userName?: string
  gender?: 0 | 1 | 2
  mobile?: string
  idCard?: string
  onboardTime?: string
  jobName?: string
  jobTitle?: string
  doctorType?: 0 | 1
  skillTag?: string[]
  consultRoom?: string
  isRegistration?: 0 | 1
  status?: 0 | 1
  chsCode?: string
  licenseNumber?: string
  workPhoto?: string
  workStatus?: string
  merchantStoreDeptList?: { storeName: string; dpetList: { departmentName: string }[] }[]
  merchantUserEduList?: MerchantUserEdu[]
  merchantUserDepartmentList?: unknown[]
  goodAtContent?: string
  wechatCode?: string
  email?: string
  birthday?: string
  address?: string
  introduce?: string
  adminSign?: number
  roleId?: Id
  /** The code of the member's stored role, from the server (seeded members carry no roleId). */
  roleCode?: string
  createdAt?: string
}

export interface Provider {
  id?: Id
  providerName?: string
  type?: string
  contact?: string
  mobile?: string
  phone?: string
  bankName?: string
  accountBank?: string
  bankCard?: string
  createdAt?: string
  updatedAt?: string
}

/** 0 有效, 1 无效 */
export type ManufacturerStatus = 0 | 1

export interface Manufacturer {
  id?: Id
  enterpriseName?: string
  socialCreditCode?: string
  licence?: string
  legalPerson?: string
  responsiblePersons?: string
  manufactureHead?: string
  qualityDirecter?: string
  qualityAuthorizer?: string
  corporateContacts?: string
  enterpriseMobile?: string
  telephone?: string
  businessOwner?: string
  businessMobile?: string
  openingDate?: string
  validity?: string
  status?: ManufacturerStatus
  dora?: string
  licenceIssuingAuthority?: string
  categoryCode?: string
  area?: string
  gmpCertificate?: string
  productionAddress?: string
  registeredAddress?: string
  businessScope?: string
}
