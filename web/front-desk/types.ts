// What the print templates read from the visit, the record and the block being printed. The
// registration, record and line records carry more; these are the fields the sheets print.

export interface PrintPatient {
  name?: string
  /** 1 男, 2 女 */
  gender?: number | string
  age?: string | number
  mobile?: string
  job?: string
  address?: string
  [field: string]: unknown
}

/** The visit: a row of the doctor's queue or the registration of a bill. */
export interface PrintUserData {
  outpatientCode?: string
  clinicTime?: string
  patient?: PrintPatient
  [field: string]: unknown
}

export interface CaseContent {
  chiefComplaint?: string
  presentHistory?: string
  diagnosis?: string
  temperature?: string | number
  pulse?: string | number
  breathing?: string | number
  minMmHg?: string | number
  maxMmHg?: string | number
  weight?: string | number
  pastHistory?: string
  obstetricalHistory?: string
  familyHistory?: string
  physicalExamination?: string
  auxiliaryExamination?: string
  chineseExamination?: string
  syndrome?: string
  therapy?: string
  chineseSyndrome?: string
  [field: string]: unknown
}

/** The visit's record. */
export interface PrintRecordData {
  dateTime?: string
  departmentName?: string
  insuranceTypeName?: string
  /** 1 初诊, 2 复诊 */
  visitStatus?: number | string
  caseContent?: CaseContent
  [field: string]: unknown
}

export interface PrintAcupoint {
  name?: string
  num?: number | string
  position?: string
}

/** One line of a prescription, a treatment sheet or a bill. */
export interface PrintLine {
  projectName?: string
  name?: string
  spec?: string
  count?: number | string
  num?: number | string
  countUnit?: string
  unit?: string
  dose?: number | string
  contentUnit?: string
  approach?: string
  frequency?: string
  ivgtt?: string
  days?: number | string
  skin?: string
  remark?: string
  price?: number | string
  retailPrice?: number | string
  paymentPrice?: number | string
  status?: number | string
  acupointList?: PrintAcupoint[]
  [field: string]: unknown
}

export interface PrintWestData {
  subTypeName?: string
  projectList?: PrintLine[]
  totalPrice?: number | string
}

export interface PrintInfusionData {
  subTypeName?: string
  /** the groups, each the list of its lines */
  projectList?: PrintLine[][]
  totalPrice?: number | string
}

export interface ChineseUsage {
  doseCount?: number | string
  frequency?: string
  requirement?: string
  remark?: string
}

export interface PrintChData {
  projectList?: PrintLine[]
  usageInfo?: ChineseUsage
  totalPrice?: number | string
}

export interface PrintExTreatData {
  productList?: PrintLine[]
  totalPrice?: number | string
}

export interface PrintRecordBlock {
  /** 1 西医, 2 中医 */
  caseType?: number | string
  caseContent?: CaseContent
  doctorName?: string
  departmentName?: string
  dateTime?: string
}

export interface PrintTreatmentData {
  projectList?: PrintLine[]
  totalPrice?: number | string
  doctorName?: string
}

export interface ChargeTicketData {
  code?: string
  projectList?: PrintLine[]
  totalPrice?: number | string
  paymentPrice?: number | string
  paymentTime?: string
  /** the visit, with its patient */
  user?: PrintUserData
}

/** A patient archive (患者档案) of the institution. */
export interface PatientArchive {
  id?: number | string
  /** the archive number, given by the server */
  patientCode?: string
  name?: string
  /** 1 男, 2 女 */
  gender?: number | string
  /** "YYYY-MM-DD" */
  birthday?: string
  /** age text in years, months and days */
  age?: string
  /** PSN_CERT_TYPE, "01" resident ID card */
  idType?: string
  idCard?: string
  mobile?: string
  /** the ethnic group's name */
  nation?: string
  /** 0 未知, 1 未婚, 2 已婚 */
  maritalStatus?: number | string
  /** labelled 工作单位 in the archive dialog, 职业 on the patient page */
  job?: string
  companyName?: string
  /** cm */
  height?: number | string
  /** kg */
  weight?: number | string
  address?: string
  remark?: string
  pastHistory?: string
  allergicHistory?: string
  /** INSUTYPE value */
  insuranceType?: string
  createdAt?: string
  lastVisitTime?: string
  [field: string]: unknown
}

// ---- Registrations (挂号) ----

/** 0 待诊, 1 就诊中, 2 完成, 3 退号; set by the server. */
export type RegistrationStatus = 0 | 1 | 2 | 3

/** The registration part of the form. */
export interface RegistrationPart {
  id?: number | string
  /** 登记号: issued by the server, except the code an insured save made and registered. */
  code?: string
  departmentId?: number | string
  doctorId?: number | string
  /** "普通门诊", "急诊", "专家门诊" or "免费门诊" */
  clinicType?: string
  /** yuan, at most two decimals */
  registrationFee?: number | string
  /** "YYYY-MM-DD HH:mm:ss" */
  appointmentTime?: string
  /** RC005 value */
  clinicStatus?: string | number
  /** PAYMENT_TYPE value */
  paymentType?: string | number
  /** 1 初诊, 2 复诊 */
  visitStatus?: number | string
  initialDiagnosis?: string
  /** 1 doctor station, 2 cashier, 3 the registration dialog */
  source?: number
  /** 1 the registration dialog, 2 a quick registration */
  type?: number
  status?: RegistrationStatus
  mdtrt_cert_type?: string
  mdtrt_cert_no?: string
  [field: string]: unknown
}

/** 代办人 */
export interface RegistrationAgent {
  name?: string
  /** AGNTER_RLTS value */
  relationship?: string
  idCard?: string
  gender?: number | string
  birthday?: string
  mobile?: string
  [field: string]: unknown
}

/** The body of save and update, and the answer of the info call. */
export interface Registration {
  id?: number | string
  patient: PatientArchive
  registration: RegistrationPart
  agent: RegistrationAgent
}

/** A row of the registration page. */
export interface RegistrationRow {
  id: number | string
  code?: string
  patient?: PatientArchive
  clinicType?: string
  department?: { departmentName?: string } | null
  doctor?: { userName?: string } | null
  registrationFee?: number | string
  status?: RegistrationStatus
  createdAt?: string
  clinicTime?: string | null
  [field: string]: unknown
}

export interface RegistrationPageQuery {
  pageNum: number
  pageSize: number
  code?: string
  condition?: string
  insuranceType?: string
  departmentId?: number | string
  doctorId?: string
  startTime?: string
  endTime?: string
  startClinicTime?: string
  endClinicTime?: string
}

/** The quick registration's record: the patient's fields with the registration nested. */
export interface QuickRegistration extends PatientArchive {
  registration: RegistrationPart
}

// ---- Outpatient charging (收费) ----

type ChargeId = number | string

/** Usage of a Chinese group (types 3 and 5). */
export interface ChargeUsageInfo {
  /** 剂数, at least 1 */
  doseCount?: number
  frequency?: string
  requirement?: string
  remark?: string
  [field: string]: unknown
}

/** One line of a bill (收费项目). */
export interface ChargeItem {
  id?: ChargeId
  /** client-only key of a line not saved yet */
  vId?: number
  /** the group type, on desk lines */
  type?: number
  projectId?: ChargeId
  /** the stock batch */
  inventoryId?: ChargeId
  serviceId?: ChargeId
  projectName?: string
  projectCode?: string
  /** drug code */
  code?: string
  /** national service code */
  countryCode?: string
  chsCode?: string
  hisCode?: string
  /** 1 drug or consumable, 2 service */
  projectType?: number
  /** the catalogue's class value, such as CHINESE_MEDICINE_DECOCTION_PIECES */
  projectCategory?: string
  spec?: string
  enterprise?: string
  batchNo?: string
  /** unit price in the chosen unit */
  price?: number | string
  retailPrice?: number | string
  /** price per smallest unit */
  splitPrice?: number | string
  unit?: string
  /** the sale unit */
  middleUnit?: string
  minUnit?: string
  /** 1 when the drug may be sold by its smallest unit */
  split?: number | string
  /** smallest units per sale unit */
  minConversion?: number | string
  /** stock left, in smallest units */
  minNum?: number | string
  /** the line's quantity (per dose for desk herbs) */
  num?: number | string
  /** sent beside num with the same quantity: the desk keeps one quantity per line */
  totalCount?: number | string
  /** the line amount, two decimals */
  countPrice?: string
  /** paid per unit */
  paymentPrice?: number | string | null
  refundNum?: number | string
  /** what was refunded so far in every status (refundNum of a line in 8 is what waits for its refund) */
  refundedNum?: number | string
  remark?: string
  /** ChargeLineStatus */
  status?: number | string
  /** infusion group */
  groupCode?: string
  traceCodeList?: TraceCodeEntry[]
  [field: string]: unknown
}

/** A charge group: the doctor's (types 0-4) or the desk's (5-7). */
export interface ChargeGroup {
  /** "" until saved */
  id: ChargeId
  /** ChargeGroupType */
  type: number
  chargeId?: ChargeId
  usageInfo?: ChargeUsageInfo
  projectList: ChargeItem[]
  /** client-only key of a group not saved yet */
  vId?: number
}

/** A payment or refund of a bill. */
export interface ChargeRecord {
  id?: ChargeId
  paymentTime?: string
  typeName?: string
  paymentPrice?: number | string
  paymentTypeName?: string
  operator?: string
  [field: string]: unknown
}

export interface ChargeMedicalRecord {
  code?: string
  doctorName?: string
  departmentName?: string
  /** 1 初诊, else 复诊 */
  visitStatus?: number | string
  insuranceTypeName?: string
  caseContent?: CaseContent
  [field: string]: unknown
}

/** The bill as the info call answers it. */
export interface ChargeBill {
  id: ChargeId
  code?: string
  /** ChargeStatus */
  status: number | string
  statusName?: string
  registration?: (RegistrationPart & { patient?: PatientArchive }) | null
  outpatientCode?: string
  clinicTime?: string
  medicalRecord?: ChargeMedicalRecord | null
  chargeGroups?: ChargeGroup[]
  chargeRecords?: ChargeRecord[]
  totalPrice?: number | string
  paymentPrice?: number | string
  /** 1-10, one decimal */
  discount?: number | string
  discountPrice?: number | string
  /** PaymentType */
  paymentType?: number | string
  paymentTime?: string
  createdAt?: string
  refundPrice?: number | string
  repaymentPrice?: number | string
  [field: string]: unknown
}

/** A row of the cashier's bill list. */
export interface ChargeListRow {
  id: ChargeId
  patientName?: string
  gender?: number | string
  birthday?: string
  age?: string
  mobile?: string
  paymentTime?: string
  status?: number | string
  statusName?: string
  [field: string]: unknown
}

// ---- the trace codes of a charge line ----

type TraceId = number | string

/** 0 the whole package is sold, 1 it is sold by the smallest unit */
export type SplitFlag = 0 | 1

/** One drug trace code collected on a charge line (stock documents and dispensing add fields). */
export interface TraceCodeEntry {
  id?: TraceId
  traceCode: string
  /** a SplitFlag (0 or 1); entries read back from the server may carry it as a text */
  splitFlag: number | string
  /** "YYYY-MM-DD HH:mm:ss" */
  createdAt?: string
  /** 1 once the code has come back with a refund */
  returnFlag?: number | string
  [field: string]: unknown
}

/** The charge line the trace-code dialogs work on. */
export interface TraceCodeLine {
  id?: TraceId
  projectName?: string
  num?: number | string
  unit?: string
  retailUnit?: string
  warehousingUnit?: string
  traceCodeList?: TraceCodeEntry[] | null
  /** the codes already chosen to come back with a refund */
  traceCodes?: string[] | null
  [field: string]: unknown
}
