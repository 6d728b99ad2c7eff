// Every call of the ward workstations to the business server's inpatient area: the doctor station
// family and the nursing station family. Each call hands the envelope back unchanged; none retries,
// caches or reads the answer, and none catches: the caller reports failures.
//
// Contents, in this order: the request and answer types; patients, admissions, beds and staff (the
// ward frame, the nursing station's bed and staff dialogs); orders (entry, the life cycle, the
// executions); diagnoses and operations (the admission record's panel); the temperature sheet. The
// records and ward areas call these too: their own api folders hold only what no station shares
// (documents, the inpatient pharmacy station).
import { request } from '@/shell/api/client'
import type { PageResult, Id, StayRow } from '@/shell/types'
import type { ChartAnswer, SheetData } from '@/records/types'
import type { MedicalOrder, OrderCreatePayload } from '@/orders/types'

// The diagnosis overview's normaliser belongs with these calls; it is pure, so it lives apart.
export { normalizeDiagnosisAll } from '@/orders/utils/diagnosisAll'

const BASE = '/inpatient-api/v1/inpatient'
const DOCTOR = `${BASE}/doctorStation`
const NURSING = `${BASE}/nursingStation`

type Body = Record<string, unknown>
type Row = Record<string, unknown>

const seg = (id: Id) => encodeURIComponent(String(id))

const get = <T = unknown>(url: string, params?: Body) => request<T>({ url, method: 'get', params })
const post = <T = unknown>(url: string, data?: unknown, params?: Body) =>
  request<T>({ url, method: 'post', data, params })

/** An order list answer: an array, {list} or {records} (`toRecordList` reads all three). */
export type OrderListResult =
  MedicalOrder[] | { list?: MedicalOrder[]; records?: MedicalOrder[]; total?: number }

/** The patient list query of the ward frame. */
export interface PatientListQuery {
  detail?: string
  inpatientStatus?: number
  deptId?: number
  /** one ward, or several (the ward tree's choice of wards) */
  wardId?: number | number[]
  bedStatus?: number
  settlementStatus?: number
  chiefDoctorId?: number
  paymentType?: string
  insuranceType?: string
  medicalCategory?: string
  dischargeDateStart?: string
  dischargeDateEnd?: string
  queryDate?: string
  pageNum: number
  pageSize: number
  [field: string]: unknown
}

/** The staff record of a stay: each id present only when chosen, each name when known. */
export interface StaffRecord {
  admissionId: Id
  deptId?: number
  inpatientNo?: string
  attendingDoctorId?: number
  attendingDoctorName?: string
  chiefDoctorId?: number
  chiefDoctorName?: string
  primaryNurseId?: number
  primaryNurseName?: string
  headNurseId?: number
  headNurseName?: string
}

/** The bed record of a bed assignment or change. */
export interface BedRecord {
  admissionId: Id
  deptId?: number
  wardId?: number
  bedId?: Id
  bedNo?: string
  building?: string
  floor?: string
  roomNo?: string
}

export interface NursingPatientUpdate {
  id: Id
  patientAddress?: string
  contactName?: string
  contactPhone?: string
  contactRelation?: string
  inpatientAdmissionExtModel: {
    id?: Id
    temperature: number | null
    pulse: number | null
    respiration: number | null
    weight: number | null
    systolicPressure: number | null
    diastolicPressure: number | null
  }
}

export interface OrderSubmit {
  orderIds: Id[]
  startTime: string
  submitDoctorId: Id
}

// ---- Patients, admissions, beds and staff ----

export const pageDoctorStation = (query: PatientListQuery) =>
  post<PageResult<StayRow>>(`${DOCTOR}/pageDoctorStation`, { ...query })

export const pageNursingStation = (query: PatientListQuery) =>
  post<PageResult<StayRow>>(`${NURSING}/pageNursingStation`, { ...query })

/** The admission detail the ward frame and the settlement screens show. */
export const getNursingStationDetail = (admissionId: Id) => get<StayRow>(`${NURSING}/${seg(admissionId)}`)

export const updateNursingPatient = (data: NursingPatientUpdate) => post(`${NURSING}/update`, data)

export const updateNursingStaff = (data: StaffRecord) => post(`${NURSING}/updateStaff`, data)

export const assignNursingBed = (data: {
  inpatientAdmissionStaffModel: Omit<StaffRecord, 'inpatientNo'>
  inpatientBedRecordModel: BedRecord
}) => post(`${NURSING}/assignBed`, data)

export const changeNursingBed = (data: BedRecord) => post(`${NURSING}/updateBed`, data)

export const transferNursingPatient = (data: { admissionId: Id; deptId: number; wardId: number }) =>
  post(`${NURSING}/transfer`, data)

/** The free beds of a ward. */
export const getNursingBeds = (data: {
  wardId?: number
  bedNo?: string
  pageNum?: number
  pageSize?: number
}) => post<PageResult<Row>>(`${NURSING}/getBed`, data)

export const getWardsByDept = (deptId: Id) => get<Row[]>(`${NURSING}/getWard/${seg(deptId)}`)

// ---- Orders ----

export const pageDoctorOrderList = (query: Body) =>
  post<OrderListResult>(`${DOCTOR}/pageOrderList`, { ...query })

export const pageNursingOrderList = (query: Body) =>
  post<OrderListResult>(`${NURSING}/order/pageOrderList`, { ...query })

export const pageExecutionOrderList = (query: {
  admissionId: Id
  /** one order's executions (its execution record) */
  orderId?: Id
  status?: unknown
  pageNum?: number
  pageSize?: number
  orderMode?: unknown
  orderSubType?: unknown
  orderType?: unknown
  financeType?: unknown
  orderName?: string
  executeDate?: string
}) => post<OrderListResult>(`${NURSING}/order/excOrderList`, query)

export const createDoctorOrder = (orders: OrderCreatePayload[]) => post(`${DOCTOR}/createOrder`, orders)

export const createNursingOrder = (orders: OrderCreatePayload[]) =>
  post(`${NURSING}/order/createOrder`, orders)

export const submitDoctorOrders = (data: OrderSubmit) => post(`${DOCTOR}/submit`, data)

export const submitNursingOrders = (data: OrderSubmit) => post(`${NURSING}/order/submit`, data)

export const submitAllDoctorOrders = (data: Omit<OrderSubmit, 'orderIds'> & { admissionId: Id }) =>
  post(`${DOCTOR}/submitAll`, data)

export const submitAllNursingOrders = (data: Omit<OrderSubmit, 'orderIds'> & { admissionId: Id }) =>
  post(`${NURSING}/order/submitAll`, data)

/** Both stations stop orders through the nursing-station path. */
export const stopOrders = (data: { orderIds: Id[]; stopTime: string; doctorId?: Id }) =>
  post(`${NURSING}/order/stop`, data)

export const deleteDoctorOrder = (id: Id) => post(`${DOCTOR}/delete/${seg(id)}`)

export const deleteNursingOrder = (id: Id) => post(`${NURSING}/order/delete/${seg(id)}`)

export const voidDoctorOrder = (id: Id) => post(`${DOCTOR}/orderVoid/${seg(id)}`)

export const voidNursingOrder = (id: Id) => post(`${NURSING}/order/orderVoid/${seg(id)}`)

export const groupOrders = (orderIds: number[]) => post(`${DOCTOR}/group`, orderIds)

export const ungroupOrder = (orderId: Id) => post(`${DOCTOR}/ungroup`, undefined, { orderId })

export const updateDoctorOrderProject = (data: { id: Id } & Body) => post(`${DOCTOR}/updateProject`, data)

export const updateNursingOrderProject = (data: { id: Id } & Body) =>
  post(`${NURSING}/order/updateProject`, data)

/** An order's detail; its remark is the rejection reason. */
export const getDoctorOrderDetail = (id: Id) =>
  get<MedicalOrder & { remark?: string }>(`${DOCTOR}/orderDetail/${seg(id)}`)

export const getNursingOrderDetail = (id: Id) =>
  get<MedicalOrder & { remark?: string }>(`${NURSING}/order/orderDetail/${seg(id)}`)

export const verifyNursingOrder = (data: { id: Id; passed: boolean; remark?: string }) =>
  post(`${NURSING}/order/orderVerify`, data)

export const processNursingOrder = (data: { executeIds: Id[]; processTime: string; processUserId: Id }) =>
  post(`${NURSING}/order/processOrder`, data)

export const updateProcessTime = (data: { id: Id; firstProcessTime: string }) =>
  post(`${NURSING}/order/updExcTime`, data)

export const recordSkinTest = (data: {
  orderId: Id
  /** "1" positive, "2" negative: the dialog sends the text */
  skinTestResult: number | string
  executeTime: string
  nurseId: Id
}) => post(`${NURSING}/order/skinTest`, data)

// ---- Diagnoses and operations ----

const DIAGNOSIS = `${DOCTOR}/diagnosis`

export const getDiagnosisRecordDetail = (admissionId: Id) =>
  get<Row>(`${DIAGNOSIS}/record/detail`, { admissionId })

/** Saves the admission record; the result is the record's id. */
export const saveDiagnosisRecord = (admissionId: Id, record: Row) =>
  post<Id>(`${DIAGNOSIS}/record/save`, record, { admissionId })

export const listDiagnoses = (query: { admissionId: Id; diagCategory?: unknown; diagStage?: unknown }) =>
  get<Row[]>(`${DIAGNOSIS}/list`, query)

/** A stage not given is 2. */
export const addDiagnosisBatch = (
  query: { admissionId: Id; diagCategory?: unknown; diagStage?: unknown },
  list: Row[],
) => post(`${DIAGNOSIS}/addBatch`, { list }, { ...query, diagStage: query.diagStage ?? 2 })

export const updateDiagnosis = (id: Id, admissionId: Id, changed: Body = {}) =>
  post(`${DIAGNOSIS}/update/${seg(id)}`, undefined, { ...changed, admissionId })

export const deleteDiagnosis = (id: Id, admissionId: Id, extra: Body = {}) =>
  post(`${DIAGNOSIS}/delete/${seg(id)}`, undefined, { ...extra, admissionId })

export const reportDiagnosis = (id: Id, admissionId: Id, extra: Body = {}) =>
  post(`${DIAGNOSIS}/report/${seg(id)}`, undefined, { ...extra, admissionId })

export const revokeDiagnosisReport = (id: Id, admissionId: Id, extra: Body = {}) =>
  post(`${DIAGNOSIS}/revokeReport/${seg(id)}`, undefined, { ...extra, admissionId })

export const getAllDiagnoses = (admissionId: Id) => get<Row>(`${DIAGNOSIS}/all`, { admissionId })

export const getNursingAllDiagnoses = (admissionId: Id) =>
  get<Row>(`${NURSING}/diagnosis/all`, { admissionId })

export const listOperations = (admissionId: Id) => get<Row[]>(`${DIAGNOSIS}/operation/list`, { admissionId })

export const addOperationBatch = (admissionId: Id, list: Row[]) =>
  post(`${DIAGNOSIS}/operation/addBatch`, { list }, { admissionId })

export const updateOperation = (id: Id, admissionId: Id, operation: Row) =>
  post(`${DIAGNOSIS}/operation/update/${seg(id)}`, operation, { admissionId })

export const deleteOperation = (id: Id, admissionId: Id) =>
  post(`${DIAGNOSIS}/operation/delete/${seg(id)}`, undefined, { admissionId })

// ---- Temperature sheet ----

export const pageDoctorTemperature = (query: Body) =>
  get<PageResult<Row>>(`${DOCTOR}/temperature/page`, query)

export const pageNursingTemperature = (query: Body) =>
  get<PageResult<Row>>(`${NURSING}/temperature/page`, query)

export const getDoctorTemperatureRecord = (id: Id) => get<Row>(`${DOCTOR}/temperature/${seg(id)}`)

export const getNursingTemperatureRecord = (id: Id) => get<Row>(`${NURSING}/temperature/${seg(id)}`)

export const getDoctorTemperatureChart = (query: Body) =>
  get<ChartAnswer | SheetData>(`${DOCTOR}/temperature/chart`, query)

export const getNursingTemperatureChart = (query: Body) =>
  get<ChartAnswer | SheetData>(`${NURSING}/temperature/chart`, query)

export const createTemperatureRecord = (record: Row) => post(`${NURSING}/temperature`, record)

// The temperature writes are the only PUT and DELETE calls of the business server.
export const updateTemperatureRecord = (id: Id, record: Row) =>
  request({ url: `${NURSING}/temperature/${seg(id)}`, method: 'put', data: record })

export const deleteTemperatureRecord = (id: Id) =>
  request({ url: `${NURSING}/temperature/${seg(id)}`, method: 'delete' })
