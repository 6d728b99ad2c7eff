// Records the shell keeps in the session, and the records several areas read (ids, a stock batch,
// a service of the catalogue, a patient's brief view). The business server decides their content;
// these are the fields the interface reads.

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

/** A record's id as the server sends it: a number, or its text. */
export type Id = number | string

/** A count or a price as the server sends it: a number, or its text. */
export type NumberLike = number | string

/** The stock of one drug batch in one store. */
export interface InventoryBatch {
  id?: Id
  projectId?: Id
  projectCode?: string
  projectName?: string
  projectTypeName?: string
  pharmacyName?: string
  spec?: string
  approval?: string
  enterprise?: string
  batchNo?: string
  startTime?: string
  endTime?: string
  bookNumStr?: string
  purchasePrice?: NumberLike | null
  retailPrice?: NumberLike | null
  split?: NumberLike
  splitPrice?: NumberLike | null
  status?: NumberLike
  stockInCode?: string
  hasTraceCode?: NumberLike | boolean
  chsCode?: string
  chsName?: string
  classAb?: string
  curingCondition?: string
  storageCondition?: string
  unit?: string
  minUnit?: string
  maxUnit?: string
  minConversion?: NumberLike | null
  maxConversion?: NumberLike | null
  [field: string]: unknown
}

/** 1 examination, 2 laboratory single item, 3 laboratory combination, 4 other service */
export type MedicalServiceCategory = 1 | 2 | 3 | 4

export interface MedicalServiceItem {
  id?: Id
  category?: MedicalServiceCategory
  type?: number
  projectCode?: string
  projectName?: string
  projectAlias?: string
  financeType?: string
  financeTypeName?: string
  projectType?: string
  projectTypeName?: string
  price?: number | string
  priceUnit?: string
  costPrice?: number | string
  costPriceUnit?: string
  firstLevelPrice?: number | string | null
  secondLevelPrice?: number | string | null
  thirdLevelPrice?: number | string | null
  checkContent?: string
  sampleType?: string
  catalogType?: string
  projectOwnership?: '1' | '2' | '3'
  executeDepartmentIds?: Id[]
  executeDepartmentNames?: string
  genderLimit?: 0 | 1 | 2
  status?: 0 | 1
  medicalConnectionType?: '0' | '1' | '2'
  countryCode?: string
  chsName?: string
  chsCode?: string
  approval?: string
  baseCode?: string
  onlyCode?: string
  chsPriceLimit?: string | number
  chsPay?: string
  serverType?: string
  projectContent?: string
  exceptContent?: string
  state?: string
  receiptFee?: string | number
  sellingPrice?: string | number
  unit?: string
  abclass?: string
  detailsList?: MedicalServiceItem[]
  createdAt?: string
  updatedAt?: string
}

/**
 * A stay (an admission) as the inpatient lists and the nursing station detail answer it: the fields
 * the ward, settlement and order screens read; the rest travels along for the patient brief.
 */
export interface StayRow {
  /** the admission's id: the lists and the detail carry it as id */
  id?: Id
  admissionId?: Id
  patientId?: Id
  patientName?: string
  inpatientNo?: string
  /** the stay's status (1 在院 …) */
  inpatientStatus?: NumberLike
  admissionDate?: string
  bedNo?: NumberLike
  bedStatus?: NumberLike
  deptName?: string
  wardName?: string
  /** the patient's own record, when the answer carries it */
  patientDetail?: Record<string, unknown> | null
  [field: string]: unknown
}

/** The flat display view of a patient or an admission that the ward and outpatient screens show. */
export interface PatientBriefView {
  id: string
  patientId: string
  admissionId: string
  name: string
  gender: unknown
  genderLabel: string
  genderColor: string
  ageText: string
  idCard: string
  maritalStatus: unknown
  insuranceType: unknown
  birthPlace: string
  currentAddress: string
  contactName: string
  contactPhone: string
  contactRelation: string
  inpatientNo: string
  bedNo: string
  bedDisplay: string
  bedColor: string
  diagnosis: string
  icdCode: string
  diagCategory: number
  deptName: string
  wardName: string
  /** "YYYY-MM-DD HH:mm", "-" when none */
  admissionDate: string
  admissionDateRaw: string
  admissionStatus: unknown
  admissionType: unknown
  bedStatus: unknown
  nurseLevel: string
  clinicDoctor: string
  attendingDoctorId: string
  chiefDoctorId: string
  primaryNurseId: string
  headNurseId: string
  attendingDoctor: string
  chiefDoctor: string
  primaryNurse: string
  headNurse: string
}

/** A patient record or an admission record as the server sends it (the fields the view reads). */
export type PatientSource = Record<string, unknown>
