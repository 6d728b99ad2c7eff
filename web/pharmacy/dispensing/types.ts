// The outpatient dispense records as the business server sends them, and their code sets.
import type { TraceCodeEntry } from '@/front-desk/api/charge'
import type { Id, NumberLike } from '@/shell/types'

/** 1 待发药, 2 已发药, 3 已退药, 4 取消发药 */
export type DispenseStatus = 1 | 2 | 3 | 4

export interface StatusTag {
  label: string
  /** empty for the default text colour */
  color: string
}

export const DISPENSE_STATUS: Record<DispenseStatus, StatusTag> = {
  1: { label: '待发药', color: '' },
  2: { label: '已发药', color: '#529b2e' },
  3: { label: '已退药', color: '#c45656' },
  4: { label: '取消发药', color: '#E6A23C' },
}

/** The list's state filter: 取消发药 is only ever shown as a row's state. */
export const DISPENSE_STATUS_FILTER: { label: string; value: DispenseStatus }[] = [
  { label: '待发药', value: 1 },
  { label: '已发药', value: 2 },
  { label: '已退药', value: 3 },
]

/** Line states as this page treats them. */
export const LineStatus = {
  /** cannot be returned here */
  Locked: 0,
  /** can be dispensed */
  Awaiting: 1,
  Returned: 3,
  /** cannot be returned here, and hides the bulk return buttons */
  Held: 8,
} as const

/** Chinese groups (doctor's 3 and desk herbs 5) carry a dose count that multiplies their lines. */
export const CHINESE_GROUP_TYPES = [3, 5] as const
/** Decoction pieces carry no trace code. */
export const DECOCTION_PIECES = 'CHINESE_MEDICINE_DECOCTION_PIECES'

export interface GroupUsage {
  doseCount?: NumberLike | null
  requirement?: string | null
  frequency?: string | null
  remark?: string | null
}

export interface DispenseLine {
  id: Id
  /** the charge line, whose trace codes the cashier collected */
  sourceId?: Id
  projectName?: string
  projectCategory?: string
  code?: string | null
  chsCode?: string | null
  countryCode?: string | null
  spec?: string
  batchNo?: string
  enterprise?: string
  usageInfo?: string | null
  /** 1 sold split */
  split?: NumberLike
  inventoryBookNumStr?: string
  price?: NumberLike
  num?: NumberLike
  unit?: string
  totalPrice?: NumberLike
  remark?: string | null
  status?: NumberLike
  /** returned so far */
  returnNum?: NumberLike | null
  traceCodeList?: TraceCodeEntry[] | null
  [field: string]: unknown
}

export interface DispenseGroup {
  id?: Id
  /** a ChargeGroupType: 0 doctor services … 7 desk services */
  type?: NumberLike
  typeName?: string
  usageInfo?: GroupUsage | null
  totalPrice?: NumberLike
  dispenseProjectList?: DispenseLine[] | null
}

export interface DispenseRecord {
  id: Id
  /** "0" or empty when the record has no registration */
  registrationId?: Id | null
  patientName?: string
  gender?: NumberLike | null
  genderName?: string
  age?: NumberLike | null
  birthday?: string | null
  mobile?: string
  dispenseStatus?: NumberLike
  dispenseStatusName?: string
  dispenseAt?: string | null
  createdAt?: string
  /** 0 not audited, 1 audited */
  auditStatus?: NumberLike
  /** 0 not prepared, 1 prepared */
  deployStatus?: NumberLike
  doctorAdvice?: string | null
  dispenseGroupList?: DispenseGroup[] | null
}

export interface DispenseOperation {
  id?: Id
  merchantUserName?: string
  operationTime?: string
  operationType?: NumberLike
  operationTypeName?: string
  title?: string
  content?: string | null
}

export interface CaseContent {
  chiefComplaint?: string
  presentHistory?: string
  pastHistory?: string
  personalHistory?: string
  familyHistory?: string
  physicalExamination?: string
  auxiliaryExamination?: string
  diagnosis?: string
}

export interface MedicalRecordInfo {
  patientName?: string
  gender?: NumberLike | null
  genderName?: string
  age?: NumberLike | null
  birthday?: string | null
  mobile?: string
  departmentName?: string
  doctorName?: string
  clinicTime?: string
  caseContent?: CaseContent | null
  [field: string]: unknown
}
