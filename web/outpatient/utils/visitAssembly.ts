// The visit as the blocks hold it and as the server exchanges it. Loading turns an OutpatientVisit
// into the blocks' starting data; assembling turns what the blocks hold now into the lists that
// saveOutpatient and the rule check take.
import { toText } from '@/shell/utils/format'
import {
  SERVICE_BLOCKS,
  SERVICE_BLOCK_KINDS,
  type ServiceBlockKind,
} from '@/outpatient/constants/serviceBlocks'
import { perDoseCount, wholeCount } from '@/outpatient/utils/prescriptionRules'
import type {
  AssembledBlock,
  AssembledLine,
  AssembledPrescriptions,
  AssembledServices,
  ChineseUsage,
  ExternalRow,
  InfusionGroup,
  NumberText,
  OutpatientVisit,
  PartChoice,
  PrescriptionLine,
  ServiceBlockData,
  ServiceLine,
  VisitBlock,
} from '@/outpatient/types'

/** The prescription kinds in the order of the page's buttons. */
export type PrescriptionKind = 'west' | 'infusion' | 'ch' | 'external'
export const PRESCRIPTION_KINDS: readonly PrescriptionKind[] = ['west', 'infusion', 'ch', 'external']

export const PRESCRIPTION_TITLES: Readonly<Record<PrescriptionKind, string>> = {
  west: '西医处方',
  infusion: '西医输注',
  ch: '中医处方',
  external: '外治处方',
}

const PRESCRIPTION_LISTS = {
  west: 'prescriptionWesternList',
  infusion: 'prescriptionInfusionList',
  ch: 'prescriptionChineseList',
  external: 'prescriptionExternalList',
} as const satisfies Record<PrescriptionKind, keyof AssembledPrescriptions>

// ---- What the blocks start with ----

export interface WestStart {
  id?: NumberText
  status?: NumberText
  pharmacyId?: NumberText
  subType?: NumberText
  subTypeName?: string
  prescriptionItems?: PrescriptionLine[]
}
export interface InfusionStart {
  id?: NumberText
  status?: NumberText
  pharmacyId?: NumberText
  subType?: NumberText
  subTypeName?: string
  groups?: InfusionGroup[]
}
export interface ChineseStart {
  id?: NumberText
  status?: NumberText
  prescriptionItems?: PrescriptionLine[]
  extendContent?: Partial<ChineseUsage>
}
export interface ExternalStart {
  id?: NumberText
  status?: NumberText
  pharmacyId?: NumberText
  rows?: ExternalRow[]
}

export interface LoadedBlocks {
  services: Partial<Record<ServiceBlockKind, ServiceBlockData[]>>
  west?: WestStart[]
  infusion?: InfusionStart[]
  ch?: ChineseStart[]
  external?: ExternalStart[]
}

const linesOf = (block: VisitBlock) => (block.prescriptionItems ?? []) as PrescriptionLine[]
const nonEmpty = <T>(list: T[] | undefined): list is T[] => Array.isArray(list) && list.length > 0

/** A saved drug line with its per-dose count recomputed from its dose and content. */
export const withPerDose = (line: PrescriptionLine): PrescriptionLine => ({
  ...line,
  defaultDosage: perDoseCount(line.dose, Number(toText(line.content)) > 0 ? line.content : 1),
})

/** Lines grouped by groupCode in order of first appearance. */
function byGroupCode<T extends { groupCode?: NumberText }>(lines: T[]): T[][] {
  const groups = new Map<string, T[]>()
  for (const line of lines) {
    const key = toText(line.groupCode)
    const list = groups.get(key)
    if (list) list.push(line)
    else groups.set(key, [line])
  }
  return [...groups.values()]
}

/**
 * The blocks of a loaded visit, per kind; a kind whose list is empty is left out, so the page keeps
 * the blocks it has of that kind.
 */
export function loadBlocks(visit: OutpatientVisit): LoadedBlocks {
  const out: LoadedBlocks = { services: {} }
  const service = visit.medicalService ?? {}
  for (const kind of SERVICE_BLOCK_KINDS) {
    const list = service[SERVICE_BLOCKS[kind].visitList] as VisitBlock[] | undefined
    if (!nonEmpty(list)) continue
    out.services[kind] = list.map((b) => ({
      id: b.id,
      status: b.status,
      prescriptionItems: ((b.prescriptionItems ?? []) as ServiceLine[]).map((l) =>
        kind === 'check' && Array.isArray(l.partList)
          ? { ...l, parts: l.partList.map((p: PartChoice) => p.name).join('，') }
          : { ...l },
      ),
    }))
  }
  const p = visit.outpatientPrescription ?? {}
  if (nonEmpty(p.prescriptionWesternList))
    out.west = p.prescriptionWesternList.map((b) => ({
      id: b.id,
      status: b.status,
      pharmacyId: b.pharmacyId as NumberText | undefined,
      subType: b.subType === undefined || b.subType === null ? undefined : toText(b.subType),
      subTypeName: b.subTypeName as string | undefined,
      prescriptionItems: linesOf(b).map(withPerDose),
    }))
  if (nonEmpty(p.prescriptionChineseList))
    out.ch = p.prescriptionChineseList.map((b) => {
      const usage = (b.extendContent ?? {}) as Partial<ChineseUsage>
      return {
        id: b.id,
        status: b.status,
        prescriptionItems: linesOf(b).map((l) => ({ ...l })),
        extendContent: { ...usage, doseCount: wholeCount(usage.doseCount) },
      }
    })
  if (nonEmpty(p.prescriptionInfusionList))
    out.infusion = p.prescriptionInfusionList.map((b) => ({
      id: b.id,
      status: b.status,
      pharmacyId: b.pharmacyId as NumberText | undefined,
      subType: b.subType === undefined || b.subType === null ? undefined : toText(b.subType),
      subTypeName: b.subTypeName as string | undefined,
      groups: byGroupCode(linesOf(b).map(withPerDose)).map((list) => {
        const first = list[0]!
        return {
          ...first,
          approach: toText(first.approach),
          frequency: toText(first.frequency),
          frequencyValue: first.frequencyValue ?? '',
          days: first.days ?? null,
          list,
        }
      }),
    }))
  if (nonEmpty(p.prescriptionExternalList))
    out.external = p.prescriptionExternalList.map((b) => ({
      id: b.id,
      status: b.status,
      pharmacyId: b.pharmacyId as NumberText | undefined,
      rows: byGroupCode(linesOf(b)).map(([first]) => {
        const row = first as ExternalRow
        return {
          ...row,
          projectType: toText(row.projectType),
          acupointList: Array.isArray(row.acupointList) ? row.acupointList : [],
        }
      }),
    }))
  return out
}

// ---- What the blocks hold now ----

export interface ServiceSnapshot {
  id?: NumberText
  tableData: ServiceLine[]
}
export interface WestSnapshot {
  id?: NumberText
  pharmacyId?: NumberText
  subType?: NumberText
  tableData: PrescriptionLine[]
}
export interface InfusionSnapshot {
  id?: NumberText
  pharmacyId?: NumberText
  subType?: NumberText
  tableData: InfusionGroup[]
}
export interface ChineseSnapshot {
  id?: NumberText
  tableData: PrescriptionLine[]
  extendContent: Partial<ChineseUsage>
}
export interface ExternalSnapshot {
  id?: NumberText
  pharmacyId?: NumberText
  tableData: ExternalRow[]
}

export interface BlockSnapshots {
  services: Record<ServiceBlockKind, ServiceSnapshot[]>
  west: WestSnapshot[]
  infusion: InfusionSnapshot[]
  ch: ChineseSnapshot[]
  external: ExternalSnapshot[]
}

export const emptySnapshots = (): BlockSnapshots => ({
  services: { check: [], inspect: [], treat: [], operate: [], other: [] },
  west: [],
  infusion: [],
  ch: [],
  external: [],
})

const idOrEmpty = (id: NumberText | undefined | null): NumberText =>
  id === undefined || id === null ? '' : id
const countOf = (v: unknown): number => Number(toText(v)) || 0
const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v ?? null)) as T

export function assembleServiceLine(kind: ServiceBlockKind, line: ServiceLine): AssembledLine {
  const out: AssembledLine = {
    ...copy(line),
    projectType: 2,
    projectId: line.projectId,
    count: countOf(line.count),
    countUnit: line.countUnit,
    executiveDeptId: line.executiveDeptId,
  }
  if (kind === 'check')
    out.partList = (line.partList ?? []).map((part) => ({ ...part, id: idOrEmpty(line.id) }))
  return out
}

const drugLine = (line: PrescriptionLine): AssembledLine => ({
  ...copy(line),
  inventoryId: line.inventoryId,
  projectId: line.projectId,
  projectType: 1,
  count: countOf(line.count),
  countUnit: line.countUnit,
  id: idOrEmpty(line.id),
  chsCode: line.chsCode,
  chsName: line.chsName,
})

/** One group's lines, each under the group's usage; a group without lines sends its usage only. */
function infusionItems(group: InfusionGroup, position: number): AssembledLine[] {
  const usage = {
    approach: group.approach,
    frequency: group.frequency,
    frequencyValue: group.frequencyValue,
    days: group.days,
    ivgtt: group.ivgtt,
  }
  if (group.list.length === 0) return [{ ...usage, id: idOrEmpty(group.id) }]
  // Groups are numbered by their place in the block when sent: the numbers taken when the drugs
  // were picked may repeat after a group is removed, and a repeat would merge two bottles on reload.
  return group.list.map((line) => ({ ...drugLine(line), ...usage, groupCode: position }))
}

/** The external rows that name an item, each numbered by its place among them. */
function externalItems(rows: ExternalRow[]): AssembledLine[] {
  return rows
    .filter((r) => r.inventoryId || r.projectId)
    .map((row, i) => {
      const groupCode = String(i + 1)
      const id = idOrEmpty(row.id)
      return {
        ...copy(row),
        inventoryId: row.inventoryId,
        projectId: row.projectId,
        projectType: row.projectType,
        count: countOf(row.count),
        countUnit: row.countUnit,
        frequency: row.frequency,
        frequencyValue: row.frequencyValue,
        id,
        groupCode,
        days: row.days,
        remark: row.remark,
        price: row.price,
        chsCode: row.chsCode,
        chsName: row.chsName,
        acupointList: (row.acupointList ?? []).map((a) => ({ ...a, groupCode, id })),
      }
    })
}

export function assembleVisit(s: BlockSnapshots): {
  medicalService: AssembledServices
  outpatientPrescription: AssembledPrescriptions
} {
  const services = {} as AssembledServices
  for (const kind of SERVICE_BLOCK_KINDS)
    services[SERVICE_BLOCKS[kind].visitList] = s.services[kind].map((b) => ({
      id: b.id,
      prescriptionItems: b.tableData.map((l) => assembleServiceLine(kind, l)),
    }))
  const pres: AssembledPrescriptions = {
    [PRESCRIPTION_LISTS.west]: s.west.map((b) => ({
      subType: b.subType,
      pharmacyId: b.pharmacyId,
      prescriptionItems: b.tableData.map(drugLine),
      id: b.id,
    })),
    [PRESCRIPTION_LISTS.infusion]: s.infusion.map((b) => ({
      prescriptionItems: b.tableData.flatMap((g, i) => infusionItems(g, i + 1)),
      id: b.id,
      pharmacyId: b.pharmacyId,
      subType: b.subType,
    })),
    [PRESCRIPTION_LISTS.ch]: s.ch.map((b) => ({
      prescriptionItems: b.tableData.map((l) => ({ ...drugLine(l), approach: l.approach })),
      id: b.id,
      extendContent: copy(b.extendContent) as Record<string, unknown>,
    })),
    [PRESCRIPTION_LISTS.external]: s.external.map((b) => ({
      prescriptionItems: externalItems(b.tableData),
      id: b.id,
      pharmacyId: b.pharmacyId,
    })),
  }
  return { medicalService: services, outpatientPrescription: pres }
}

/** Every line of an assembled visit, services first, in block order. */
export function assembledLines(visit: ReturnType<typeof assembleVisit>): AssembledLine[] {
  const blocks: AssembledBlock[] = [
    ...SERVICE_BLOCK_KINDS.flatMap((k) => visit.medicalService[SERVICE_BLOCKS[k].visitList]),
    ...PRESCRIPTION_KINDS.flatMap((k) => visit.outpatientPrescription[PRESCRIPTION_LISTS[k]]),
  ]
  return blocks.flatMap((b) => b.prescriptionItems)
}
