// Turns a patient record or an admission record into the flat view that the ward, front desk,
// records, settlement and pharmacy screens show. An admission may carry its patient as
// patientDetail; the personal fields are read from there.
import { computed, toValue, type ComputedRef, type MaybeRefOrGetter } from 'vue'
import { formatAge, formatDateTimeMinute, toText } from '@/shell/utils/format'
import { patientAge } from '@/shell/utils/age'
import { bedStatusLabels, getGenderTag } from '@/shell/constants/patientCodes'
import type { PatientBriefView, PatientSource } from '@/shell/types'

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''

/** The first value that is set (not null, undefined or ""). */
function first(...values: unknown[]): unknown {
  return values.find(isSet)
}

const textOr = (value: unknown, fallback: string) => {
  const t = toText(value)
  return t === '' ? fallback : t
}

const isCurrent = (entry: PatientSource) => Number(entry?.isCurrent) === 1

/** True when the record names a patient: an id, a patientId, a name or a patientName. */
export function hasPatient(record: unknown): boolean {
  if (!record || typeof record !== 'object') return false
  const r = record as PatientSource
  return [r.id, r.patientId, r.name, r.patientName].some(isSet)
}

export function normalizePatientBrief(source: unknown): PatientBriefView {
  const record: PatientSource = source && typeof source === 'object' ? (source as PatientSource) : {}
  const patient: PatientSource =
    record.patientDetail && typeof record.patientDetail === 'object'
      ? (record.patientDetail as PatientSource)
      : record

  const id = toText(record.id)
  const gender = first(patient.gender, record.gender)
  const genderTag = getGenderTag(gender)

  const birthPlace = isSet(patient.birthPlace)
    ? toText(patient.birthPlace)
    : [patient.province, patient.city, patient.district].every(isSet)
      ? [patient.province, patient.city, patient.district].map(toText).join('/')
      : ''

  // The current bed: the entry marked current, else the record's own bed fields.
  const beds = (
    Array.isArray(record.inpatientBedRecordModelList) ? record.inpatientBedRecordModelList : []
  ) as PatientSource[]
  const bed: PatientSource = beds.find(isCurrent) ?? {
    bedNo: record.bedNo,
    deptName: record.deptName,
    wardName: record.wardName,
  }
  const bedNo = toText(bed.bedNo)

  // The current staff: the entry marked current, else the first; its inner model when it has one.
  const staffList = (
    Array.isArray(record.inpatientAdmissionStaffModelList) ? record.inpatientAdmissionStaffModelList : []
  ) as PatientSource[]
  const staffEntry = staffList.find(isCurrent) ?? staffList[0]
  const staff = (staffEntry ? (staffEntry.inpatientAdmissionStaffModel ?? staffEntry) : {}) as PatientSource

  const admissionDate = formatDateTimeMinute(record.admissionDate)

  return {
    id,
    patientId: textOr(record.patientId, id),
    admissionId: textOr(record.admissionId, id),
    name: textOr(first(patient.name, record.patientName, record.name), '-'),
    gender,
    genderLabel: genderTag.label,
    genderColor: genderTag.color,
    ageText: formatAge(
      patientAge({ age: first(patient.age, record.age), birthday: first(patient.birthday, record.birthday) }),
    ),
    idCard: textOr(first(patient.idCard, record.idCard), '-'),
    maritalStatus: first(patient.maritalStatus, record.maritalStatus),
    insuranceType: first(patient.insuranceType, record.insuranceType),
    birthPlace: birthPlace || '-',
    currentAddress: textOr(
      first(record.patientAddress, patient.address, patient.currentAddress, record.currentAddress),
      '-',
    ),
    contactName: textOr(record.contactName, '-'),
    contactPhone: textOr(record.contactPhone, '-'),
    contactRelation: textOr(first(record.contactRelation, patient.contactRelation), '-'),
    inpatientNo: textOr(record.inpatientNo, '-'),
    bedNo,
    bedDisplay: bedNo ? `${bedNo}床` : (bedStatusLabels[String(record.bedStatus)] ?? '-'),
    bedColor: bedNo ? '#303133' : '#f56c6c',
    diagnosis: textOr(first(record.diagnosis, record.diagName), '-'),
    icdCode: toText(record.icdCode),
    diagCategory: Number(record.diagCategory) || 0,
    deptName: textOr(first(bed.deptName, record.deptName), '-'),
    wardName: textOr(first(bed.wardName, record.wardName), '-'),
    admissionDate: admissionDate || '-',
    admissionDateRaw: isSet(record.admissionDate) ? String(record.admissionDate) : '',
    admissionStatus: record.admissionStatus,
    admissionType: record.admissionType,
    bedStatus: record.bedStatus,
    nurseLevel: textOr(record.nurseLevel, '-'),
    clinicDoctor: textOr(record.clinicDoctor, '-'),
    attendingDoctorId: toText(staff.attendingDoctorId),
    chiefDoctorId: toText(staff.chiefDoctorId),
    primaryNurseId: toText(staff.primaryNurseId),
    headNurseId: toText(staff.headNurseId),
    attendingDoctor: textOr(staff.attendingDoctorName, '-'),
    chiefDoctor: textOr(staff.chiefDoctorName, '-'),
    primaryNurse: textOr(staff.primaryNurseName, '-'),
    headNurse: textOr(staff.headNurseName, '-'),
  }
}

/** The brief view of a record, read anew whenever the record (or anything inside it) changes. */
export function usePatientBrief(record: MaybeRefOrGetter<unknown>): ComputedRef<PatientBriefView> {
  return computed(() => normalizePatientBrief(toValue(record)))
}
