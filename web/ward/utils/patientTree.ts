// The pure pieces of the ward tree: the patient node made of a server row, the grouping by ward,
// the requests of its three modes and the insurance label of a patient.
import { calcExactAge } from '@/shell/utils/age'
import type { PatientListQuery } from '@/orders/api/clinical'
import { insuranceClassByLabel, insuranceTypeTags } from '@/ward/constants/codes'
import { toText } from '@/shell/utils/format'

export type TreeMode = 'nursing' | 'doctor' | 'pharmacy'
export type PatientNode = Record<string, unknown> & { id?: number | string }

export interface TreeTab {
  value: number | string
  label: string
  batchable?: boolean
}

export interface WardGroup {
  key: string
  wardName: string
  children: PatientNode[]
}

/** The ward of a patient without one. */
export const OTHER_WARD = '其他病区'
/** A birthday text shorter than this gives no age. */
const BIRTHDAY_MIN = 4

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''
const first = (...values: unknown[]) => values.find(isSet)
const asObject = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {}

function ageOf(row: Record<string, unknown>, person: Record<string, unknown>): unknown {
  const stated = first(person.age, row.age)
  if (isSet(stated)) return stated
  const birthday = toText(first(person.birthday, row.birthday))
  return birthday.length >= BIRTHDAY_MIN ? calcExactAge(birthday) : ''
}

/** The patient node of a row of the doctor-station list or of the pharmacy-station tree. */
export function toPatientNode(row: Record<string, unknown>): PatientNode {
  const person = asObject(row.patientDetail)
  const ward = asObject(row.ward)
  const name = first(person.name, row.patientName, row.name) ?? ''
  const gender = first(person.gender, row.gender) ?? ''
  const age = ageOf(row, person)
  const insurance = first(row.insuranceType, row.paymentType)
  return {
    id: first(row.id, row.inpatientId, row.patientId) as number | string | undefined,
    patientDetail: { name, gender, age, insuranceType: toText(insurance) },
    patientName: name,
    gender,
    age,
    inpatientNo: row.inpatientNo,
    bedNo: toText(row.bedNo),
    wardName: first(row.wardName, ward.name, ward.wardName) ?? '',
    departmentName: first(row.departmentName, row.deptName) ?? '',
    deptName: row.deptName,
    paymentType: row.paymentType,
    insuranceType: row.insuranceType,
    bedStatus: row.bedStatus,
    admissionDate: row.admissionDate,
    diagnosis: first(row.diagnosis, row.diagName) ?? '',
    icdCode: row.icdCode,
    diagCategory: row.diagCategory,
    admissionStatus: row.admissionStatus,
  }
}

/** The patients of the pharmacy-station answer, each under its ward's name when it names none. */
export function pharmacyTreePatients(wards: unknown): PatientNode[] {
  if (!Array.isArray(wards)) return []
  return wards.flatMap((w) => {
    const ward = asObject(w)
    const children = Array.isArray(ward.children) ? (ward.children as Record<string, unknown>[]) : []
    return children.map((child) =>
      toPatientNode(isSet(child.wardName) ? child : { ...child, wardName: ward.wardName }),
    )
  })
}

/** The patients grouped by ward name, in the order each ward first appears. */
export function groupByWard(patients: readonly PatientNode[]): WardGroup[] {
  const groups = new Map<string, WardGroup>()
  for (const p of patients) {
    const wardName = toText(p.wardName) || OTHER_WARD
    let group = groups.get(wardName)
    if (!group) {
      group = { key: `ward:${wardName}`, wardName, children: [] }
      groups.set(wardName, group)
    }
    group.children.push(p)
  }
  return [...groups.values()]
}

/** The tree key of a patient node (wards have keys of their own). */
export const patientKey = (p: PatientNode) => `patient:${toText(p.id)}`

/** The tabs of a tree its caller gives none: its status labels, numbered from 1. */
export function defaultTabs(labels: Record<string, string | undefined>): TreeTab[] {
  const tabs: TreeTab[] = [
    { value: 1, label: labels.first ?? '在院' },
    { value: 2, label: labels.second ?? '出院' },
  ]
  if (labels.third) tabs.push({ value: 3, label: labels.third })
  return tabs
}

/** One chosen ward as a number, several as a list, none left out. */
export function wardIdOf(wards: readonly (string | number)[]): number | number[] | undefined {
  const ids = wards.filter(isSet).map(Number)
  if (ids.length === 0) return undefined
  return ids.length === 1 ? ids[0] : ids
}

export interface TreeFilter {
  detail: string
  deptId: string | number
  wardIds: (string | number)[]
  pharmacyId: string | number
  /** the chosen day, "YYYY-MM-DD" */
  day: string
  tab: number | string
}

/** The members every mode sends, each left out when not set. */
function common(filter: TreeFilter) {
  const out: { detail?: string; deptId?: number; wardId?: number | number[] } = {}
  const detail = filter.detail.trim()
  if (detail) out.detail = detail
  if (isSet(filter.deptId)) out.deptId = Number(filter.deptId)
  const wardId = wardIdOf(filter.wardIds)
  if (wardId !== undefined) out.wardId = wardId
  return out
}
const pharmacyOf = (filter: TreeFilter) =>
  isSet(filter.pharmacyId) ? { pharmacyId: Number(filter.pharmacyId) } : {}

/** The page size of the tree's lists: the whole ward at once. */
export const TREE_PAGE_SIZE = 999
const DISPATCH_TAB = 2
const DISPENSE_TAB = 3
const WAIT_DISPATCH = 101
const WAIT_DISPENSE = 102

export function nursingTreeQuery(filter: TreeFilter, dispenseStatus?: unknown): PatientListQuery {
  const query: PatientListQuery = {
    tabStatus: filter.tab,
    ...common(filter),
    ...pharmacyOf(filter),
    pageNum: 1,
    pageSize: TREE_PAGE_SIZE,
    date: filter.day,
  }
  if (isSet(dispenseStatus)) query.dispenseStatus = dispenseStatus
  return query
}

export function doctorTreeQuery(filter: TreeFilter, withPharmacy: boolean): PatientListQuery {
  const query: PatientListQuery = {
    inpatientStatus: 1,
    ...common(filter),
    pageNum: 1,
    pageSize: TREE_PAGE_SIZE,
  }
  if (withPharmacy) Object.assign(query, pharmacyOf(filter), { date: filter.day })
  return query
}

export function pharmacyTreeQuery(filter: TreeFilter) {
  const tab = Number(filter.tab)
  const executeStatus =
    tab === DISPATCH_TAB ? WAIT_DISPATCH : tab === DISPENSE_TAB ? WAIT_DISPENSE : undefined
  return {
    ...common(filter),
    ...pharmacyOf(filter),
    isWaitAudit: tab === 1,
    ...(executeStatus === undefined ? {} : { executeStatus }),
    executeDate: filter.day,
  }
}

export interface InsuranceLabel {
  label: string
  className: string
}

/** The insurance label of a patient node and its style class. */
export function insuranceLabel(p: PatientNode): InsuranceLabel {
  const code = toText(first(p.insuranceType, p.paymentType))
  const label = insuranceTypeTags[code]?.label ?? (code || '-')
  return { label, className: insuranceClassByLabel[label] ?? 'insurance-default' }
}
