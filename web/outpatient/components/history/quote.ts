// What the history pane hands to the open visit when the doctor quotes an earlier one. Quoted
// lines are new orders of the open visit: they lose their ids and start editable (status 1).
import { toText } from '@/shell/utils/format'
import type { CaseContent, OutpatientVisit, VisitBlock, VisitLine } from '@/outpatient/types'

export type QuoteKind = 'record' | 'service' | 'west' | 'infusion' | 'ch'

const fresh = (lines: VisitLine[] | undefined): VisitLine[] =>
  (lines ?? []).map((line) => {
    const copy: VisitLine = { ...(JSON.parse(JSON.stringify(line)) as VisitLine), status: 1 }
    delete copy.id
    return copy
  })

export interface QuotedRecord {
  caseContent: CaseContent
  caseType: number
  doctorAdvice: string
  form: {
    departmentId: string
    departmentName: string
    doctorId: string
    doctorName: string
    insuranceType: string
    insuranceTypeName: string
    visitStatus: number
  }
}

export function quoteRecord(visit: OutpatientVisit): QuotedRecord {
  const r = visit.medicalRecord ?? {}
  return {
    caseContent: JSON.parse(JSON.stringify(r.caseContent ?? {})) as CaseContent,
    caseType: Number(r.caseType) || 1,
    doctorAdvice: r.doctorAdvice ?? '',
    form: {
      departmentId: toText(r.departmentId),
      departmentName: toText(r.departmentName),
      doctorId: toText(r.doctorId),
      doctorName: toText(r.doctorName),
      insuranceType: toText(r.insuranceType),
      insuranceTypeName: toText(r.insuranceTypeName),
      visitStatus: Number(r.visitStatus) || 1,
    },
  }
}

export const quoteWestern = (block: VisitBlock): VisitLine[] => fresh(block.prescriptionItems)

/** Infusion lines grouped by groupCode in order of first appearance: each group its first line plus list. */
export function quoteInfusion(block: VisitBlock): (VisitLine & { list: VisitLine[] })[] {
  const groups = new Map<string, VisitLine[]>()
  for (const line of fresh(block.prescriptionItems)) {
    const key = String(line.groupCode ?? '')
    groups.set(key, [...(groups.get(key) ?? []), line])
  }
  return [...groups.values()].map((list) => ({ ...list[0]!, list }))
}

export function quoteChinese(block: VisitBlock): {
  prescriptionItems: VisitLine[]
  extendContent: Record<string, unknown>
} {
  const usage = { ...(block.extendContent ?? {}) }
  usage.doseCount = Number(usage.doseCount) || 1
  return { prescriptionItems: fresh(block.prescriptionItems), extendContent: usage }
}

export const SERVICE_LISTS = [
  'checkItemList',
  'inspectItemList',
  'treatItemList',
  'operateItemList',
  'otherItemList',
] as const
export type ServiceList = (typeof SERVICE_LISTS)[number]
export type QuotedServices = Record<ServiceList, VisitLine[]>

/**
 * The quoted visit's service lines sorted into the five service kinds. A visit keeps its services
 * per kind (the blocks of checkItemList ... otherItemList), which is where each line was ordered,
 * so that is the sort. Flat lines without those lists go by their catalogue category ("1" 检查,
 * "2" 检验, "3" 治疗, "4" 手术, "5" 其他); a line of no known category is filed under 其他, where
 * any service may be ordered.
 */
export function quoteServices(visit: OutpatientVisit): QuotedServices {
  const out: QuotedServices = {
    checkItemList: [],
    inspectItemList: [],
    treatItemList: [],
    operateItemList: [],
    otherItemList: [],
  }
  const service = visit.medicalService ?? {}
  const kept = SERVICE_LISTS.filter((k) => Array.isArray(service[k]) && (service[k] as unknown[]).length > 0)
  if (kept.length > 0) {
    for (const k of kept)
      out[k] = (service[k] as VisitBlock[]).flatMap((block) => fresh(block.prescriptionItems))
    return out
  }
  for (const line of fresh(service.productItems)) {
    const kind = SERVICE_LISTS[Number(line.category) - 1] ?? 'otherItemList'
    out[kind].push(line)
  }
  return out
}
