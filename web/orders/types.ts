// Shapes of the inpatient medical orders: the server's row, the row every order screen lists, the
// drug editor's row and the create request.

type NumberText = number | string

/** An order as the business server sends it; every field is optional and the server may add more. */
export interface MedicalOrder {
  id?: NumberText
  orderNo?: string
  orderType?: NumberText
  orderMode?: NumberText
  /** the order classification, a value of dictionary YZFL */
  orderSubType?: NumberText | null
  financeType?: NumberText
  financeTypeName?: string
  projectType?: NumberText
  projectTypeName?: string
  /** the catalogue record behind the order; its finance and project classes fill in missing ones */
  project?: Record<string, unknown> | null
  orderName?: string
  projectId?: NumberText
  projectName?: string
  inventoryId?: NumberText
  spec?: string
  /** the usage as the JSON text of an object */
  administration?: string | null
  groupNo?: NumberText | null
  skin?: NumberText
  /** 1 positive, 2 negative, anything else pending */
  skinResult?: NumberText | null
  entrust?: string
  status?: NumberText
  executeStatus?: NumberText
  executeId?: NumberText
  startTime?: string
  stopTime?: string
  firstProcessTime?: string
  firstProcessNurse?: string
  createDoctor?: string
  createOperator?: string
  submitDoctor?: string
  submitOperator?: string
  pharmacist?: string
  auditTime?: string
  verifyNurse?: string
  verifyTime?: string
  executeNurseName?: string
  executeTime?: string
  /** digits followed by a unit, e.g. "6支" */
  totalQuantity?: string
  price?: NumberText
  unitPrice?: NumberText
  enterprise?: string
  inventoryBookNumStr?: string
  /** 1 when a doctor created the order */
  orderSource?: NumberText
  [field: string]: unknown
}

/** One acupoint as the acupoint picker gives it. */
export interface AcupointEntry {
  name: string
  num?: NumberText
  position?: NumberText
}

/** The members of a stored administration (which of them are set depends on the order type). */
export interface AdministrationFields {
  approach?: string
  frequency?: string
  ivgtt?: string
  dose?: NumberText
  doseUnit?: string
  contentUnit?: string
  count?: NumberText
  countUnit?: string
  days?: NumberText
  parts?: string
  sampleType?: string
  executiveDeptId?: NumberText
  acupoints?: string
  acupointList?: AcupointEntry[]
  /** "part", "acupoint" or "sample" */
  locationType?: string
  [field: string]: unknown
}

/** The display text of an administration and the members it was read from. */
export interface ParsedAdministration {
  text: string
  fields: AdministrationFields
}

/** An order as every order screen lists it (`normalizeOrderList`). */
export interface OrderRow {
  id?: NumberText
  orderNo?: string
  orderSubType?: NumberText | null
  orderName?: string
  groupNo?: NumberText | null
  skin?: NumberText
  skinResult?: NumberText | null
  entrust?: string
  status?: NumberText
  startTime?: string
  firstProcessTime?: string
  firstProcessNurse?: string
  stopTime?: string
  totalQuantity?: string
  projectId?: NumberText
  inventoryId?: NumberText
  spec?: string
  executeTime?: string
  executeStatus?: NumberText
  executeId?: NumberText
  orderSource?: NumberText
  orderTypeNum: number
  orderModeNum: number
  /** the type's label, else the raw value as text */
  orderType: string
  /** the mode's label, else the raw value as text */
  orderMode: string
  financeType?: NumberText
  financeTypeName?: string
  projectType?: NumberText
  projectTypeName?: string
  /** the display text of the usage */
  administration: string
  /** the usage as it was stored */
  adminRaw: string
  createDoctor?: string
  submitDoctor?: string
  projectName: string
  checkDoctor?: string
  checkTime?: string
  reviewer?: string
  reviewTime?: string
  executeUserName?: string
  stopDoctor: string
  stopNurse: string
  approach: string
  frequency: string
  doseUnit: string
  contentUnit: string
  ivgtt: string
  days: string
  sampleType: string
  dose?: number
  executiveDeptId?: number
  parts: string
  count?: number
  total?: number
  countUnit: string
  unit: string
  price?: NumberText
  enterprise?: string
  inventoryBookNumStr?: string
  [field: string]: unknown
}

/** A PC item (frequency): the text the row holds and the hours between two doses. */
export interface FrequencyItem {
  text?: string
  label?: string
  value?: NumberText | null
  [field: string]: unknown
}

/** A drug line of the order drug editor. */
export interface DrugOrderRow {
  /** pack unit */
  unit?: string
  /** smallest unit */
  minUnit?: string
  /** the pack may be split into smallest units */
  split?: NumberText | boolean
  /** active content per smallest unit */
  content?: NumberText | null
  contentUnit?: string
  retailPrice?: NumberText | null
  /** price per smallest unit */
  splitPrice?: NumberText | null
  price?: NumberText | null
  /** a quantity proposed by the stock search */
  amount?: NumberText | null
  frequency?: string
  /** smallest units per dose */
  defaultDosage?: NumberText | null
  /** content per dose, in contentUnit */
  dose?: NumberText | null
  /** quantity in countUnit */
  count?: NumberText | null
  countUnit?: string
  originDefaultDosage?: NumberText | null
  totalQuantity?: NumberText | null
  countPrice?: string
  approach?: string
  ivgtt?: string
  skin?: NumberText
  entrust?: string
  [field: string]: unknown
}

/** What a create request takes from the screen beside the rows. */
export interface OrderCreateContext {
  admissionId: NumberText
  inpatientNo?: string
  patientId?: NumberText
  orderMode: number
  orderSubType?: number | null
  pharmacyId?: number | null
}

/** One element of the create request's body. */
export interface OrderCreatePayload {
  admissionId: NumberText
  inpatientNo?: string
  patientId?: NumberText
  orderName: string
  orderMode: number
  orderSubType?: number | null
  orderType: number
  financeType: string
  projectType: string
  entrust: string
  administration?: string
  projectId?: number
  inventoryId?: number
  projectName?: string
  skin?: 0 | 1
  approach?: string
  frequency?: string
  ivgtt?: string
  days?: string
  dose?: number
  doseUnit?: string
  count?: number
  countUnit?: string
  price?: number
  executiveDeptId?: number
  spec?: string
  pharmacyId?: number | null
}

/** One item of an order's info bar. */
export interface OrderInfoItem {
  label: string
  value: string
  /** drawn small (the usage and the parts) */
  small?: boolean
}
