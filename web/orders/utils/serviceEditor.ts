// The service editor's rules apart from its screen: a new row from a catalogue hit, the location
// kinds (部位, 穴位, 标本) and what switching between them clears, the picks of parts and acupoints,
// the checks before saving and the rows a save or a change hands over.
import { toText } from '@/shell/utils/format'
import { buildAdministration, parseAdministration } from '@/orders/utils/orderAdministration'
import { OrderType } from '@/orders/utils/orderCodes'
import { serviceCount } from '@/orders/utils/drugQuantity'
import type { AcupointEntry } from '@/orders/types'
import type { Id } from '@/shell/types'

type Row = Record<string, unknown>

export type LocationType = 'part' | 'acupoint' | 'sample'

/** Finance classes that fix the location: checkups by body part, lab tests by specimen. */
export const CHECKUP_FINANCE_TYPE = '03'
export const LAB_FINANCE_TYPE = '04'

export interface ServiceOrderRow {
  id?: Id
  projectName: string
  spec?: string
  projectId?: Id
  projectType?: unknown
  projectTypeName?: string
  financeType?: string
  financeTypeName?: string
  /** "1" part-based, "2" specimen-based, else empty */
  category: string
  sampleType: string
  price: number | string
  priceUnit: string
  count: number | string | null
  parts: string
  partList: { name: string; num?: Id }[]
  executiveDeptId: string
  deptList: { id?: Id; departmentName?: string }[]
  entrust: string
  acupoints: string
  acupointList: AcupointEntry[]
  locationType: LocationType
  [field: string]: unknown
}

const isSet = (v: unknown) => v !== null && v !== undefined && v !== ''
const LOCATIONS: readonly LocationType[] = ['part', 'acupoint', 'sample']
const splitNames = (names: string) =>
  names
    .split(/[,，]/)
    .map((p) => p.trim())
    .filter(Boolean)

/** The location kinds a row offers and whether it may change them. */
export function locationChoices(financeType: unknown): {
  options: { value: LocationType; label: string }[]
  locked: boolean
} {
  const f = toText(financeType)
  const options: { value: LocationType; label: string }[] = [
    { value: 'part', label: '部位' },
    { value: 'acupoint', label: '穴位' },
  ]
  if (f === LAB_FINANCE_TYPE) options.push({ value: 'sample', label: '标本' })
  return { options, locked: f === CHECKUP_FINANCE_TYPE || f === LAB_FINANCE_TYPE }
}

/** A new grid row from a catalogue hit. */
export function newServiceRow(item: Row): ServiceOrderRow {
  const finance = toText(item.financeType)
  const parts = Array.isArray(item.parts)
    ? (item.parts as { name: string; num?: Id }[])
    : splitNames(toText(item.parts)).map((name) => ({ name }))
  const category =
    toText(item.category) ||
    (finance === LAB_FINANCE_TYPE
      ? '2'
      : finance === CHECKUP_FINANCE_TYPE
        ? '1'
        : isSet(item.sampleType)
          ? '2'
          : parts.length
            ? '1'
            : '')
  const own = toText(item.locationType)
  const locationType: LocationType =
    own === 'part' || own === 'acupoint' ? own : finance === LAB_FINANCE_TYPE ? 'sample' : 'part'
  const deptList = Array.isArray(item.deptList) ? (item.deptList as ServiceOrderRow['deptList']) : []
  const amount = Number(item.amount)
  return {
    projectName: toText(item.projectName),
    spec: toText(item.spec),
    projectId: (isSet(item.id) ? item.id : item.projectId) as Id,
    projectType: item.projectType,
    projectTypeName: toText(item.projectTypeName),
    financeType: finance,
    financeTypeName: toText(item.financeTypeName),
    category,
    sampleType: toText(item.sampleType),
    price: isSet(item.price) ? (item.price as number) : 0,
    priceUnit: toText(item.priceUnit) || toText(item.unit),
    count: Number.isFinite(amount) && amount > 0 ? amount : 1,
    parts: parts.map((p) => p.name).join('，'),
    partList: parts,
    executiveDeptId: toText(deptList[0]?.id),
    deptList,
    entrust: '',
    acupoints: '',
    acupointList: [],
    locationType,
  }
}

/** A new location kind clears the fields of the other kinds. */
export function switchLocation(row: ServiceOrderRow, type: LocationType): ServiceOrderRow {
  row.locationType = type
  if (type !== 'sample') row.sampleType = ''
  if (type !== 'acupoint') {
    row.acupoints = ''
    row.acupointList = []
  }
  if (type !== 'part') {
    row.parts = ''
    row.partList = []
  }
  return row
}

/** Picked body parts: their names, the list and as many as counted (the count stays with none). */
export function chooseParts(row: ServiceOrderRow, parts: { name: string; num?: Id }[]): ServiceOrderRow {
  row.partList = parts.map((p) => ({ ...p }))
  row.parts = parts.map((p) => p.name).join('，')
  if (parts.length) row.count = parts.length
  return row
}

export function chooseAcupoints(row: ServiceOrderRow, points: AcupointEntry[]): ServiceOrderRow {
  row.acupointList = points.map((p) => ({ ...p }))
  row.acupoints = points.map((p) => p.name).join('，')
  return row
}

/** The count is typed only away from body parts, which count themselves. */
export const countLocked = (row: ServiceOrderRow): boolean => row.locationType === 'part'

/**
 * The count a row saves: for body parts the order model's part count; otherwise the typed count,
 * which may be missing or 0 (and is then refused rather than turned into 1).
 */
export function serviceSaveCount(row: ServiceOrderRow): number {
  if (row.locationType === 'part') return serviceCount(row)
  const n = Number(row.count)
  return isSet(row.count) && Number.isFinite(n) ? n : 0
}

/** The lines of every row whose count stops a save; empty when all may go. */
export function serviceCountProblems(rows: readonly ServiceOrderRow[]): string[] {
  return rows.flatMap((row, i) =>
    serviceSaveCount(row) > 0 ? [] : [`第 ${i + 1} 行「${row.projectName}」数量必须大于 0`],
  )
}

export function serviceCreateRow(row: ServiceOrderRow): Row {
  const count = serviceSaveCount(row)
  return {
    orderType: '服务',
    orderName: row.projectName,
    projectId: row.projectId,
    projectType: row.projectType,
    financeType: row.financeType,
    projectTypeName: row.projectTypeName,
    financeTypeName: row.financeTypeName,
    parts: row.parts,
    sampleType: row.sampleType,
    executiveDeptId: toText(row.executiveDeptId),
    total: count,
    count,
    countUnit: row.priceUnit,
    price: Number(row.price) || 0,
    spec: row.spec,
    entrust: row.entrust,
    acupoints: row.acupoints,
    acupointList: row.acupointList,
    locationType: row.locationType,
  }
}

const LEADING = /^\s*(\d+(?:\.\d+)?)(.*)$/s

/** The form of a saved service order reopened for change (the panel merged the catalogue hit in). */
export function reopenedServiceRow(order: Row): ServiceOrderRow {
  const raw = toText(order.adminRaw) || toText(order.administration)
  const fields = parseAdministration(raw, OrderType.SERVICE).fields
  const quantity = LEADING.exec(toText(order.totalQuantity))
  const parts = toText(order.parts) || toText(fields.parts)
  const partCount = splitNames(parts).length
  const acupointList = Array.isArray(fields.acupointList) ? fields.acupointList : []
  const finance = toText(order.financeType)
  const own = toText(fields.locationType) as LocationType
  const hasAdministration = Object.keys(fields).length > 0
  const locationType: LocationType =
    finance === LAB_FINANCE_TYPE
      ? 'sample'
      : finance === CHECKUP_FINANCE_TYPE || !hasAdministration
        ? 'part'
        : LOCATIONS.includes(own)
          ? own
          : 'part'
  const deptList = Array.isArray(order.deptList) ? (order.deptList as ServiceOrderRow['deptList']) : []
  return {
    id: order.id as Id,
    projectName: toText(order.projectName) || toText(order.orderName),
    spec: toText(order.spec),
    projectId: order.projectId as Id,
    projectType: order.projectType,
    projectTypeName: toText(order.projectTypeName),
    financeType: finance,
    financeTypeName: toText(order.financeTypeName),
    category: toText(order.category),
    sampleType: toText(order.sampleType) || toText(fields.sampleType),
    price: isSet(order.price) ? (order.price as number) : 0,
    priceUnit: toText(order.countUnit) || toText(order.unit) || (quantity ? quantity[2].trim() : ''),
    count: isSet(order.count)
      ? (order.count as number)
      : partCount || (quantity ? Number(quantity[1]) : null),
    parts,
    partList: splitNames(parts).map((name) => ({ name })),
    executiveDeptId: toText(isSet(order.executiveDeptId) ? order.executiveDeptId : fields.executiveDeptId),
    deptList,
    entrust: toText(order.entrust),
    acupoints: toText(fields.acupoints) || acupointList.map((a) => a.name).join('，'),
    acupointList,
    locationType,
  }
}

/** The change of a saved service order, or the warning that stops it. */
export function serviceUpdateBody(row: ServiceOrderRow): { warning: string } | { body: Row } {
  const count = serviceSaveCount(row)
  if (!(count > 0)) return { warning: '数量必须大于 0' }
  if (!isSet(row.id)) return { warning: '医嘱ID缺失，无法保存' }
  const body: Row = {
    id: row.id,
    entrust: row.entrust,
    count,
    countUnit: row.priceUnit,
    price: Number(row.price) || 0,
  }
  const administration = buildAdministration({
    orderType: OrderType.SERVICE,
    locationType: row.locationType,
    parts: row.parts,
    sampleType: row.sampleType,
    executiveDeptId: row.executiveDeptId,
    acupoints: row.acupoints,
    acupointList: row.acupointList,
  })
  if (administration) body.administration = administration
  return { body }
}
