// The forms and histories of the patient information panel, made from the stay's detail.
//
// Which doctor is which: 主任医师 is chiefDoctorId/chiefDoctorName and 主治医师 attendingDoctorId/
// attendingDoctorName, in the panel's selects, its history (主任医生, 主治医生), the patient strip
// (the attending doctor is the patient's doctor) and the list's 本人患者 filter (chiefDoctorId).
import { normalizePatientBrief } from '@/shell/utils/patientBrief'
import { toText } from '@/shell/utils/format'

type Source = Record<string, unknown>

export interface StaffChoice {
  label: string
  value: string
}

export interface BasicInfoForm {
  name: string
  gender: string
  age: string
  idCard: string
  maritalStatus: string
  birthPlace: string
  insuranceType: string
  currentAddress: string
  contactName: string
  contactRelation: string
  contactPhone: string
  inpatientNo: string
  deptName: string
  wardName: string
  admissionDate: string
  admissionStatus: string
  admissionType: string
  clinicDoctor: string
}

export interface VitalSignsForm {
  id?: string
  temperature?: string
  pulse?: string
  respiration?: string
  systolicPressure?: string
  diastolicPressure?: string
  weight?: string
}

export interface MedicalStaffForm {
  attendingDoctorId: string
  attendingDoctorName: string
  chiefDoctorId: string
  chiefDoctorName: string
  primaryNurseId: string
  primaryNurseName: string
  headNurseId: string
  headNurseName: string
}

export interface StaffHistoryRow {
  deptName: string
  attendingDoctorName: string
  chiefDoctorName: string
  primaryNurseName: string
  headNurseName: string
  createdAt: string
  operator: string
  desc: string
  isCurrent: boolean
}

export interface BedHistoryRow {
  building?: string
  floor?: string
  dept?: string
  ward?: string
  room?: string
  bed?: string
  desc?: string
  changeTime?: string
  createdAt?: string
  operator?: string
  isCurrent?: unknown
  [field: string]: unknown
}

/** Codes and texts as text; "-" (the brief view's "none") back to empty. */
const blank = (value: unknown): string => {
  const t = toText(value)
  return t === '-' ? '' : t
}

const hasId = (detail: unknown): detail is Source =>
  !!detail && typeof detail === 'object' && toText((detail as Source).id) !== ''

export function emptyBasicInfo(): BasicInfoForm {
  return {
    name: '',
    gender: '',
    age: '',
    idCard: '',
    maritalStatus: '',
    birthPlace: '',
    insuranceType: '',
    currentAddress: '',
    contactName: '',
    contactRelation: '',
    contactPhone: '',
    inpatientNo: '',
    deptName: '',
    wardName: '',
    admissionDate: '',
    admissionStatus: '',
    admissionType: '',
    clinicDoctor: '',
  }
}

export const emptyMedicalStaff = (): MedicalStaffForm => ({
  attendingDoctorId: '',
  attendingDoctorName: '',
  chiefDoctorId: '',
  chiefDoctorName: '',
  primaryNurseId: '',
  primaryNurseName: '',
  headNurseId: '',
  headNurseName: '',
})

export function basicInfoOf(detail: unknown): BasicInfoForm {
  if (!hasId(detail)) return emptyBasicInfo()
  const b = normalizePatientBrief(detail)
  return {
    name: blank(b.name),
    gender: blank(b.gender),
    age: blank(b.ageText),
    idCard: blank(b.idCard),
    maritalStatus: blank(b.maritalStatus),
    birthPlace: blank(b.birthPlace),
    insuranceType: blank(b.insuranceType),
    currentAddress: blank(b.currentAddress),
    contactName: blank(b.contactName),
    contactRelation: blank(b.contactRelation),
    contactPhone: blank(b.contactPhone),
    inpatientNo: blank(b.inpatientNo),
    deptName: blank(b.deptName),
    wardName: blank(b.wardName),
    admissionDate: blank(b.admissionDate),
    admissionStatus: blank(b.admissionStatus),
    admissionType: blank(b.admissionType),
    clinicDoctor: blank(b.clinicDoctor),
  }
}

const VITAL_KEYS = [
  'id',
  'temperature',
  'pulse',
  'respiration',
  'systolicPressure',
  'diastolicPressure',
  'weight',
] as const

export function vitalSignsOf(detail: unknown): VitalSignsForm {
  if (!hasId(detail)) return {}
  const ext = detail.inpatientAdmissionExtModel
  const source: Source = ext && typeof ext === 'object' ? (ext as Source) : {}
  const form: VitalSignsForm = {}
  for (const key of VITAL_KEYS) {
    const t = toText(source[key])
    if (t !== '') form[key] = t
  }
  return form
}

const nameOf = (id: string, options: readonly StaffChoice[]) =>
  id ? (options.find((o) => o.value === id)?.label ?? '') : ''

export function medicalStaffOf(
  detail: unknown,
  doctorOptions: readonly StaffChoice[] = [],
  nurseOptions: readonly StaffChoice[] = [],
): MedicalStaffForm {
  if (!hasId(detail)) return emptyMedicalStaff()
  const b = normalizePatientBrief(detail)
  const staff: MedicalStaffForm = {
    attendingDoctorId: b.attendingDoctorId,
    attendingDoctorName: blank(b.attendingDoctor),
    chiefDoctorId: b.chiefDoctorId,
    chiefDoctorName: blank(b.chiefDoctor),
    primaryNurseId: b.primaryNurseId,
    primaryNurseName: blank(b.primaryNurse),
    headNurseId: b.headNurseId,
    headNurseName: blank(b.headNurse),
  }
  return fillStaffNames(staff, doctorOptions, nurseOptions)
}

/** Missing names from the options by id: doctors for the two doctors, nurses for the two nurses. */
export function fillStaffNames(
  staff: MedicalStaffForm,
  doctorOptions: readonly StaffChoice[],
  nurseOptions: readonly StaffChoice[],
): MedicalStaffForm {
  if (!staff.attendingDoctorName) staff.attendingDoctorName = nameOf(staff.attendingDoctorId, doctorOptions)
  if (!staff.chiefDoctorName) staff.chiefDoctorName = nameOf(staff.chiefDoctorId, doctorOptions)
  if (!staff.primaryNurseName) staff.primaryNurseName = nameOf(staff.primaryNurseId, nurseOptions)
  if (!staff.headNurseName) staff.headNurseName = nameOf(staff.headNurseId, nurseOptions)
  return staff
}

const isCurrentEntry = (entry: Source) => Number(entry.isCurrent) === 1
const timeOf = (row: { createdAt?: string; changeTime?: string }) => row.createdAt || row.changeTime || ''

/** The current entry first, the others newest first (by createdAt, else changeTime). */
function currentThenNewest<T extends { createdAt?: string; changeTime?: string }>(
  rows: T[],
  isCurrent: (row: T) => boolean,
): T[] {
  return rows
    .map((row, index) => ({ row, index }))
    .sort((a, b) => {
      const ca = isCurrent(a.row) ? 1 : 0
      const cb = isCurrent(b.row) ? 1 : 0
      if (ca !== cb) return cb - ca
      const ta = timeOf(a.row)
      const tb = timeOf(b.row)
      if (ta !== tb) return ta < tb ? 1 : -1
      return a.index - b.index
    })
    .map((x) => x.row)
}

export const CURRENT_STAFF = '当前医护信息'
export const STAFF_CLEARED = '转科换区清空'
export const CURRENT_BED = '当前床位'

export function staffHistoryOf(detail: unknown): StaffHistoryRow[] {
  if (!hasId(detail) || !Array.isArray(detail.inpatientAdmissionStaffModelList)) return []
  const rows = (detail.inpatientAdmissionStaffModelList as Source[]).map((entry) => {
    const inner = entry.inpatientAdmissionStaffModel
    const staff: Source = inner && typeof inner === 'object' ? (inner as Source) : entry
    const pick = (key: string) => toText(staff[key]) || toText(entry[key])
    const names = ['attendingDoctorName', 'chiefDoctorName', 'primaryNurseName', 'headNurseName'].map(pick)
    const current = isCurrentEntry(entry)
    const named = names.some(Boolean)
    return {
      deptName: pick('deptName'),
      attendingDoctorName: names[0],
      chiefDoctorName: names[1],
      primaryNurseName: names[2],
      headNurseName: names[3],
      createdAt: toText(entry.createdAt) || toText(staff.createdAt),
      operator: toText(entry.createdName) || toText(staff.createdName),
      desc: !named ? STAFF_CLEARED : current ? CURRENT_STAFF : '',
      isCurrent: current,
    }
  })
  return currentThenNewest(rows, (r) => r.isCurrent)
}

/** The bed history the page gives, the current bed described as such, current first. */
export function bedHistoryOf(list: readonly BedHistoryRow[] | null | undefined): BedHistoryRow[] {
  const rows = (list ?? []).map((row) => ({
    ...row,
    desc: Number(row.isCurrent) === 1 || row.isCurrent === true ? CURRENT_BED : row.desc,
  }))
  return currentThenNewest(rows, (r) => Number(r.isCurrent) === 1 || r.isCurrent === true)
}

/** Bed statuses that offer a bed assignment (waiting for a bed, waiting to change) and a change. */
export const canAssignBed = (bedStatus: unknown): boolean => ['1', '3'].includes(String(bedStatus ?? ''))
export const canChangeBed = (bedStatus: unknown): boolean => String(bedStatus ?? '') === '2'
