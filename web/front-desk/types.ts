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
