import type { Id } from '@/shell/types'
// The records of the inpatient administration screens: wards, their rooms and beds, the stays
// (admissions) and their deposit accounts. Ids and codes arrive as numbers or texts; the screens
// compare them as texts.

/** "1" 启用, "0" 不启用. */
export type WardStatus = '0' | '1'

export interface Ward {
  id?: Id
  name?: string
  status?: WardStatus | number
  building?: string
  /** JSON array text of the floors ("[\"1\",\"2\"]") */
  floors?: string | null
  /** the served departments' ids: a list of texts, or JSON array text as some answers carry it */
  relatedDeptIds?: Id[] | string | null
  /** the served departments as the server adds them */
  relatedDepts?: Record<string, unknown>[] | null
  remark?: string
  bedNum?: number
  [field: string]: unknown
}

/** 0 空闲, 1 占用. */
export const WardBedStatus = { FREE: 0, TAKEN: 1 } as const

export interface WardBed {
  id?: Id
  /** a bed added in the editor has no id but this: its creation time in milliseconds, as text */
  tempId?: string
  wardId?: Id
  roomId?: Id
  /** 1-based row number in the room editor */
  index?: number
  bedNo?: string
  status?: number
  remark?: string
  preview?: string
  wardName?: string
  roomNo?: string
  [field: string]: unknown
}

export interface WardRoom {
  id?: Id
  wardId?: Id
  wardName?: string
  building?: string
  floor?: string
  roomNo?: string
  /** the value (as text) of an item of the general dictionary BQFJLX */
  roomType?: string
  remark?: string
  bedNum?: number
  inpatientWardBedModelList?: WardBed[]
  [field: string]: unknown
}

/** 0 待确认 (pending), 1 在院, 2 出院. */
export const InpatientStatus = { PENDING: 0, IN_HOSPITAL: 1, DISCHARGED: 2 } as const

/** 0 未缴费, 1 已缴费, 2 待退费, 3 已退费. */
export const PrepayStatus = { UNPAID: 0, PAID: 1, REFUND_PENDING: 2, REFUNDED: 3 } as const

/** "1" 西医诊断, "2" 中医疾病, "3" 中医证候. */
export type AdmissionDiagnosisType = '1' | '2' | '3'

/** One stay in hospital, with the fields the admission screens read or write. */
export interface InpatientAdmission {
  id?: Id
  inpatientNo?: string
  patientId?: Id
  patientDetail?: Record<string, unknown> | null
  patientName?: string
  gender?: Id
  birthday?: string
  idCard?: string
  mobile?: string
  patientCode?: string
  patientAddress?: string
  maritalStatus?: Id
  marriageStatus?: string
  occupation?: string
  insutype?: string
  nationality?: string
  nation?: string
  birthPlace?: string
  paymentType?: string
  deptId?: string
  wardId?: string
  admissionDate?: string
  admissionStatus?: string
  admissionType?: string
  outpatientDeptId?: Id
  outpatientDoctorId?: Id
  contactName?: string
  contactRelation?: string
  contactPhone?: string
  contactAddress?: string
  infectiousFlag?: number
  diagnosisType?: AdmissionDiagnosisType | ''
  relatedDiagJson?: string
  relatedDiag?: string
  diagnosis?: string
  printCarry?: number
  inpatientStatus?: number
  inStatus?: string
  bedStatus?: Id
  prepayStatus?: number
  hospitalDays?: number
  totalAmount?: number | string
  usedAmount?: number | string
  balanceAmount?: number | string
  insuranceType?: string
  deptName?: string
  /** the department a 转科换区 moved the stay to; empty when never transferred */
  transferDeptName?: string
  wardName?: string
  bedNo?: string
  [field: string]: unknown
}

/** The statistics the admission list answers beside its rows, over the same filter. */
export interface AdmissionPageStats {
  inPatientCount?: number
  maleCount?: number
  femaleCount?: number
  totalPrepayAmount?: number | string
  totalUsedAmount?: number | string
  totalBalance?: number | string
}

export interface InpatientPrepayRecord {
  inpatientAdmissionId?: Id
  inpatientNo?: string
  /** positive for a deposit, negative for a refund */
  amount?: number | string
  /** "0" 收预交款, "1" 退预交款 */
  changeType?: Id
  type?: Id
  /** an item of the general dictionary PAYMENT_TYPE */
  payType?: Id
  printReceipt?: boolean | number
  createdAt?: string
  createName?: string
  [field: string]: unknown
}

/** The deposit account of one stay. */
export interface InpatientPrepayAccount {
  inpatientAdmissionId?: Id
  inpatientNo?: string
  bedNo?: string
  admissionDate?: string
  patientDetail?: Record<string, unknown> | null
  hospitalDays?: number
  estimatedAmount?: number | string
  usedAmount?: number | string
  totalAmount?: number | string
  balanceAmount?: number | string
  status?: number
  inpatientPrepayRecordModels?: InpatientPrepayRecord[]
  [field: string]: unknown
}

/** A department of the current institution as the store search lists it. */
export interface AdmissionDept {
  merchantDeptId: string | number
  merchantDeptName?: string
}
