// What the nursing station makes from a stay's detail and the information panel's forms: the bed
// history and the current bed, the staff record, the patient update and the bed records of an
// assignment and a change.
import type { BedRecord, NursingPatientUpdate, StaffRecord } from '@/orders/api/clinical'
import { toText } from '@/shell/utils/format'
import {
  fillStaffNames,
  type BasicInfoForm,
  type BedHistoryRow,
  type MedicalStaffForm,
  type StaffChoice,
  type VitalSignsForm,
} from '@/ward/utils/patientInfo'

type Source = Record<string, unknown>

const WAITING_FOR_BED = '待分床'

/** The current bed as the bed dialogs show it. */
export interface CurrentBed {
  building: string
  floor: string
  ward: string
  roomNo: string
  bedNo: string
  dept: string
  wardId: string
  desc?: string
}

/** A free bed as the bed dialogs list it and hand it over. */
export interface FreeBed {
  bedId: string | number
  building: string
  floor: string
  roomNo: string
  roomId: string
  bedNo: string
  bedRemark: string
  wardId?: string
  deptId?: string
}

export interface WardOption {
  wardId: string
  wardName: string
}

const bedList = (detail: Source | null | undefined): Source[] =>
  Array.isArray(detail?.inpatientBedRecordModelList) ? (detail.inpatientBedRecordModelList as Source[]) : []

/** One row per bed entry of the detail. */
export function bedHistoryOf(detail: Source | null | undefined): BedHistoryRow[] {
  return bedList(detail).map((e) => ({
    building: toText(e.building),
    floor: toText(e.floor),
    dept: toText(e.deptName),
    ward: toText(e.wardName),
    room: toText(e.roomNo),
    bed: toText(e.bedNo),
    desc: toText(e.desc),
    changeTime: toText(e.createdAt) || toText(e.changeTime),
    operator: toText(e.createdName),
    isCurrent: e.isCurrent,
  }))
}

/** The entry marked current when it names a bed or a ward, else an empty bed waiting for one. */
export function currentBedOf(detail: Source | null | undefined): CurrentBed {
  const e = bedList(detail).find((b) => Number(b.isCurrent) === 1)
  if (e && (toText(e.bedNo) !== '' || toText(e.wardName) !== '' || toText(e.wardId) !== '')) {
    return {
      building: toText(e.building),
      floor: toText(e.floor),
      ward: toText(e.wardName),
      roomNo: toText(e.roomNo),
      bedNo: toText(e.bedNo),
      dept: toText(e.deptName),
      wardId: toText(e.wardId),
    }
  }
  return {
    building: '',
    floor: '',
    ward: '',
    roomNo: '',
    bedNo: '',
    dept: '',
    wardId: '',
    desc: WAITING_FOR_BED,
  }
}

/** "ward - bed number", or 待分床 without a bed. */
export function currentBedText(bed: CurrentBed): string {
  return bed.bedNo ? `${bed.ward} - ${bed.bedNo}` : WAITING_FOR_BED
}

const numberOf = (value: unknown): number | undefined => {
  const n = Number(toText(value))
  return toText(value) !== '' && Number.isFinite(n) ? n : undefined
}

const STAFF_KEYS = ['attendingDoctor', 'chiefDoctor', 'primaryNurse', 'headNurse'] as const

/**
 * The staff record of a stay: the admission, its department as a number when known, the inpatient
 * number when asked for, and each chosen person's id as a number with the name (missing names from
 * the doctor options for the doctors and the nurse options for the nurses).
 */
export function staffRecordOf(
  detail: Source,
  staff: MedicalStaffForm,
  doctors: readonly StaffChoice[],
  nurses: readonly StaffChoice[],
  withInpatientNo = true,
): StaffRecord {
  const named = fillStaffNames({ ...staff }, doctors, nurses)
  const record: StaffRecord = { admissionId: detail.id as number | string }
  const dept = numberOf(detail.deptId)
  if (dept !== undefined) record.deptId = dept
  if (withInpatientNo && toText(detail.inpatientNo) !== '') record.inpatientNo = toText(detail.inpatientNo)
  for (const key of STAFF_KEYS) {
    const id = numberOf(named[`${key}Id`])
    if (id === undefined) continue
    record[`${key}Id`] = id
    record[`${key}Name`] = named[`${key}Name`]
  }
  return record
}

/** The staff the assignment dialog opens with: the detail's own fields, else the panel's form. */
export function initialStaffOf(detail: Source, form: MedicalStaffForm): MedicalStaffForm {
  const own = STAFF_KEYS.some((k) => toText(detail[`${k}Id`]) !== '')
  if (!own) return { ...form }
  const out = { ...form }
  for (const key of STAFF_KEYS) {
    out[`${key}Id`] = toText(detail[`${key}Id`])
    out[`${key}Name`] = toText(detail[`${key}Name`])
  }
  return out
}

const vital = (value: unknown): number | null => {
  const t = toText(value)
  return t === '' ? null : Number(t)
}

/** The patient update: the address and contact (each left out when empty) and the vital signs. */
export function patientUpdateOf(
  detail: Source,
  basic: BasicInfoForm,
  vitals: VitalSignsForm,
): NursingPatientUpdate {
  const update: NursingPatientUpdate = {
    id: detail.id as number | string,
    inpatientAdmissionExtModel: {
      id: vitals.id === undefined || vitals.id === '' ? undefined : vitals.id,
      temperature: vital(vitals.temperature),
      pulse: vital(vitals.pulse),
      respiration: vital(vitals.respiration),
      weight: vital(vitals.weight),
      systolicPressure: vital(vitals.systolicPressure),
      diastolicPressure: vital(vitals.diastolicPressure),
    },
  }
  if (basic.currentAddress) update.patientAddress = basic.currentAddress
  if (basic.contactName) update.contactName = basic.contactName
  if (basic.contactPhone) update.contactPhone = basic.contactPhone
  if (basic.contactRelation) update.contactRelation = basic.contactRelation
  return update
}

/** The bed's department and ward when they differ from the detail's, else the detail's. */
const ownOrBed = (bedValue: unknown, detailValue: unknown) =>
  toText(bedValue) !== '' && toText(bedValue) !== toText(detailValue)
    ? numberOf(bedValue)
    : numberOf(detailValue)

export function assignBedRecord(detail: Source, bed: FreeBed): BedRecord {
  return {
    admissionId: detail.id as number | string,
    deptId: ownOrBed(bed.deptId, detail.deptId),
    wardId: ownOrBed(bed.wardId, detail.wardId),
    bedId: bed.bedId,
    bedNo: bed.bedNo,
    building: bed.building,
    floor: bed.floor,
    roomNo: bed.roomNo,
  }
}

export function changeBedRecord(detail: Source, target: FreeBed): BedRecord {
  return {
    admissionId: detail.id as number | string,
    deptId: numberOf(target.deptId) ?? numberOf(detail.deptId),
    wardId: numberOf(detail.wardId),
    bedId: target.bedId,
    bedNo: target.bedNo,
    building: target.building,
    floor: target.floor,
    roomNo: target.roomNo,
  }
}

/** A free bed of the server's list. */
export function freeBedOf(row: Source): FreeBed {
  return {
    bedId: (row.bedId ?? row.id) as string | number,
    building: toText(row.building),
    floor: toText(row.floor),
    roomNo: toText(row.roomNo),
    roomId: toText(row.roomId),
    bedNo: toText(row.bedNo),
    bedRemark: toText(row.bedRemark) || toText(row.description),
    wardId: toText(row.wardId),
  }
}

/**
 * The wards of a department as the two dialogs read them: the assignment dialog by id, else value,
 * else ward (name, else label, else ward); the transfer dialog by wardId, else id (wardName, else
 * name).
 */
export function wardOptionsOf(list: unknown, reading: 'assign' | 'transfer'): WardOption[] {
  const rows = Array.isArray(list) ? (list as Source[]) : []
  return rows.map((w) =>
    reading === 'assign'
      ? {
          wardId: toText(w.id) || toText(w.value) || toText(w.ward),
          wardName: toText(w.name) || toText(w.label) || toText(w.ward),
        }
      : { wardId: toText(w.wardId) || toText(w.id), wardName: toText(w.wardName) || toText(w.name) },
  )
}
