// A case as the grouping list and the case form know it (all values as the server sends them).
export interface DrgDiagnosis {
  id?: number
  diagnosisCode: string
  diagnosisName: string
  diagnosisNum?: number
  diagnosisCategory?: string
  primaryDiagnosisFlag?: number
  admissionConditionType?: string
  patientCode?: string
}

export interface DrgOperation {
  id?: number
  operationCode: string
  operationName: string
  operationNum?: number
  diagnosisCategory?: string
  operationCategory?: string
  sign?: number
  surgeonCode?: string
  patientCode?: string
}

export interface DrgCase {
  id?: number
  caseId?: number
  admissionNo?: string
  patientCode?: string
  name?: string
  idCard?: string
  gender?: number | string
  birthDate?: string
  age?: number | string | null
  admissionTime?: string
  dischargeTime?: string
  lengthOfStay?: number
  chsType?: string
  dischargeMethod?: string
  totalCost?: number | string
  totalPrice?: number | string
  groupStatus?: string
  submitStatus?: string
  auditStatus?: string
  drgCode?: string
  drgName?: string
  setlId?: string
  diagnosisModelList?: DrgDiagnosis[]
  operationModelList?: DrgOperation[]
  [field: string]: unknown
}
