// Shapes of the doctor station's pickers, history and record.

/** A node of the acupoint, body-part and record-phrase trees. */
export interface DictTreeNode {
  id: number | string
  typeCode?: string
  dictName: string
  value?: string | number
  num?: string | number
  children?: DictTreeNode[]
}

/** An acupoint as an external-treatment row holds it. */
export interface AcupointChoice {
  name: string
  num?: string | number
  position?: string | number
}

/** A body part of an examination line. */
export interface PartChoice {
  name: string
  num: string | number
}

/** A picked disease or syndrome. */
export interface DiagnosisEntry {
  diagnoseCode: string
  diagnoseName: string
}

/** The outpatient record (caseContent). */
export interface CaseContent {
  temperature?: string
  pulse?: string
  breathing?: string
  minMmHg?: string
  maxMmHg?: string
  weight?: string
  chiefComplaint?: string
  presentHistory?: string
  pastHistory?: string
  obstetricalHistory?: string
  familyHistory?: string
  physicalExamination?: string
  auxiliaryExamination?: string
  chineseExamination?: string
  syndrome?: string
  therapy?: string
  chineseSyndrome?: string
  diagnosis?: string
  diagnoseList?: DiagnosisEntry[]
  syndromeList?: DiagnosisEntry[]
  [field: string]: unknown
}

/** A history row of getMedicalRecordPage. */
export interface HistoryRow {
  id: number
  registrationId: number
  caseName: string
  clinicTime: string
  [field: string]: unknown
}

/** A service, drug or herb line as a visit holds it. */
export interface VisitLine {
  id?: number | string
  projectName?: string
  count?: number | string
  countUnit?: string
  price?: number | string
  countPrice?: number | string
  status?: number | string
  statusName?: string
  groupCode?: string | number
  /** The service's catalogue category ("1" 检查 ... "5" 其他), when the line is a service. */
  category?: string | number
  [field: string]: unknown
}

export interface VisitBlock {
  id?: number | string
  status?: number | string
  statusName?: string
  totalPrice?: number | string
  prescriptionItems?: VisitLine[]
  extendContent?: Record<string, unknown>
  [field: string]: unknown
}

/** The visit record (OutpatientVisit) as far as the history pane reads it. */
export interface OutpatientVisit {
  id?: number
  code?: string
  clinicTime?: string
  status?: number
  medicalRecord?: {
    caseType?: number | string
    caseContent?: CaseContent
    doctorAdvice?: string
    visitStatus?: number | string
    insuranceType?: string
    insuranceTypeName?: string
    doctorId?: number | string
    doctorName?: string
    departmentId?: number | string
    departmentName?: string
  }
  medicalService?: {
    productItems?: VisitLine[]
    totalPrice?: number | string
    statusName?: string
    [list: string]: unknown
  }
  outpatientPrescription?: {
    prescriptionWesternList?: VisitBlock[]
    prescriptionInfusionList?: VisitBlock[]
    prescriptionChineseList?: VisitBlock[]
    prescriptionExternalList?: VisitBlock[]
  }
}

// ---- Prescription blocks (western, infusion, Chinese, external treatment) ----

/** A text or number as the server and the inputs hand them over. */
export type NumberText = number | string

/** A PC (频次) or other general dictionary item of the blocks' selects (getDictItems). */
export interface DictOption {
  text: string
  value: NumberText
  [field: string]: unknown
}

/** A pharmacy of the blocks' pharmacy select. */
export interface PharmacyOption {
  id: NumberText
  pharmacyName: string
}

/** A prescription line: a stock batch of searchPharmacyInventory with the prescription's fields. */
export interface PrescriptionLine {
  id?: NumberText
  inventoryId?: NumberText
  projectId?: NumberText
  projectName?: string
  projectCode?: string
  spec?: string
  batchNo?: string
  bookNumStr?: string
  chsCode?: string
  chsName?: string
  classAb?: string
  enterprise?: string
  code?: string
  unit?: string
  minUnit?: string
  split?: NumberText | boolean
  content?: NumberText | null
  contentUnit?: string
  retailPrice?: NumberText | null
  splitPrice?: NumberText | null
  amount?: NumberText | null
  countUnit?: string
  defaultDosage?: NumberText | null
  originDefaultDosage?: NumberText | null
  dose?: NumberText | null
  approach?: string
  frequency?: string
  frequencyValue?: NumberText | null
  days?: NumberText | null
  count?: NumberText | null
  countPrice?: string
  skin?: string
  remark?: string
  groupCode?: NumberText
  status?: NumberText | null
  [field: string]: unknown
}

/** An infusion group: one bottle, its usage and its drugs. */
export interface InfusionGroup {
  id?: NumberText
  groupCode?: NumberText
  status?: NumberText | null
  approach: string
  frequency: string
  frequencyValue: NumberText
  days: NumberText | null
  ivgtt?: string
  list: PrescriptionLine[]
  listPrice?: string
  [field: string]: unknown
}

/** The usage of a Chinese prescription. */
export interface ChineseUsage {
  doseCount: number
  pharmacyId?: NumberText
  herbForm?: string
  requirement?: string
  frequency?: string
  frequencyValue?: NumberText
  remark?: string
}

/** A row of an external-treatment prescription: a drug or a service given a number of times. */
export interface ExternalRow extends PrescriptionLine {
  projectType: string
  price?: NumberText | null
  priceUnit?: string
  countryCode?: string
  acupointList: { name: string; num?: NumberText; position?: NumberText }[]
  listPrice?: string
}

// ---- Service blocks (examinations, tests, treatments, operations, other) ----

/** An executing department a service line may pick. */
export interface ServiceDept {
  id: NumberText
  departmentName: string
}

/** A catalogue service as the order search answers it (searchMedicalService). */
export interface OrderableService {
  id: NumberText
  projectName?: string
  projectCode?: string
  countryCode?: string
  chsCode?: string
  chsName?: string
  chsPriceLimit?: NumberText | null
  chsPay?: string
  serverType?: string
  projectContent?: string
  exceptContent?: string
  note?: string
  projectType?: string
  projectTypeName?: string
  price?: NumberText | null
  priceUnit?: string
  sampleType?: string
  deptList?: ServiceDept[]
  /** The count a new line starts with, when the service names one. */
  amount?: NumberText | null
  isSeparate?: boolean | NumberText
  retailUnit?: string
  separateRetailPrice?: NumberText | null
  [field: string]: unknown
}

/** A line of a service block: the service it orders and the order's own fields. */
export interface ServiceLine extends Omit<OrderableService, 'id'> {
  /** The saved line's id; absent on a new line. */
  id?: NumberText
  projectId: NumberText
  count: NumberText | null
  countUnit: string
  /** The executing department's id, as text ('' for none). */
  executiveDeptId: string
  remark?: string
  status?: NumberText | null
  /** Examination lines: the part names joined by "，" and the parts with their counts. */
  parts?: string
  partList?: PartChoice[]
}

/** One service block of a visit ({id, status, prescriptionItems}). */
export interface ServiceBlockData {
  id?: NumberText
  status?: NumberText | null
  prescriptionItems?: ServiceLine[]
}

// ---- The visit of the doctor station ----

/** PrescriptionLineStatus: the state of a block or line; only Open (or none) may be edited. */
export const PrescriptionLineStatus = {
  Withdrawn: 0,
  Open: 1,
  Charged: 2,
  Refunded: 3,
  Closed: 4,
} as const
export type PrescriptionLineStatus = (typeof PrescriptionLineStatus)[keyof typeof PrescriptionLineStatus]

/** The visit's own status: 0 and 1 open, 2 done. */
export const VisitStatus = { Received: 0, Open: 1, Done: 2 } as const

/** A registration of the doctor's queue (RegistrationStatus "0" 待诊 ... "3" 已退号). */
export interface QueueRow {
  id: NumberText
  status?: NumberText
  patient?: {
    id?: NumberText
    name?: string
    gender?: NumberText
    age?: NumberText
    birthday?: string
    mobile?: string
    insuranceType?: string
    [field: string]: unknown
  }
  department?: { id?: NumberText; departmentName?: string; [field: string]: unknown } | null
  doctor?: { id?: NumberText; userName?: string; [field: string]: unknown } | null
  clinicType?: string
  createdAt?: string
  outpatientCode?: string
  visitStatus?: NumberText
  [field: string]: unknown
}

/** The header's form: who sees the patient, where, and under which insurance. */
export interface VisitForm {
  visitStatus: number
  insuranceType: string
  insuranceTypeName: string
  doctorId: string
  doctorName: string
  departmentId: string
  departmentName: string
}

/** chsPayType: how the insurance approval of a line stands; "3" leaves the line out of the review. */
export const CHS_PAY_TYPES: readonly { value: string; label: string }[] = [
  { value: '0', label: '无须审批' },
  { value: '1', label: '审批通过' },
  { value: '2', label: '审批不通过' },
]
export const CHS_PAY_UNREVIEWED = '3'

/** A finding of the insurance rule check. */
export interface RuleFinding {
  problemDesc?: string
  policyBasis?: string
}

/** A row of the rule check's answer, with the page's name and approval state. */
export interface ComplianceRow {
  mainItemCode: string
  chsCode?: string
  violations?: RuleFinding[]
  sxViolations?: RuleFinding[]
  projectName?: string
  chsPayType?: string
}

/** An assembled line as saveOutpatient and the rule check get it. */
export type AssembledLine = Record<string, unknown> & { chsCode?: string; chsPayType?: NumberText }

/** An assembled block. */
export interface AssembledBlock {
  id?: NumberText
  pharmacyId?: NumberText
  subType?: NumberText
  extendContent?: Record<string, unknown>
  prescriptionItems: AssembledLine[]
}

export interface AssembledServices {
  checkItemList: AssembledBlock[]
  inspectItemList: AssembledBlock[]
  treatItemList: AssembledBlock[]
  operateItemList: AssembledBlock[]
  otherItemList: AssembledBlock[]
}

export interface AssembledPrescriptions {
  prescriptionWesternList: AssembledBlock[]
  prescriptionInfusionList: AssembledBlock[]
  prescriptionChineseList: AssembledBlock[]
  prescriptionExternalList: AssembledBlock[]
}

/** The body of saveOutpatient. */
export interface SaveVisitRequest {
  id: NumberText
  operateFlag: 'save' | 'submit'
  medicalRecord: VisitForm & { caseContent: CaseContent; caseType: number; doctorAdvice: string }
  medicalService: AssembledServices
  outpatientPrescription: AssembledPrescriptions
}

/**
 * What one block of the open visit holds now (its saved id, pharmacy, prescription type, lines,
 * Chinese usage). The visit's blocks own it and read it for the save, the review and the quote;
 * the block component links its working values into it when it starts.
 */
export type BlockState = Record<string, unknown> & { id?: NumberText; tableData?: unknown[] }

/** The record of the open visit: the station owns it, the record editor edits it. */
export interface RecordState {
  form: CaseContent
  caseType: number
}
