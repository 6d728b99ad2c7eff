// Lines the cashier adds at the desk (groups 5-7): a search row made into a line, the group it joins
// and where a new group goes, a second scan of the same batch, and the stock check. A desk line keeps
// one quantity, `num`: the quantity column edits it, a repeated scan raises it, the amount, the stock
// check, the ticket and the refund read it, and `totalCount` is only its copy for the server.
import { add, compare, multiply, parseDecimal, toPlainText, ZERO } from '@/shell/utils/money'
import { formatDateTime, toText } from '@/shell/utils/format'
import {
  ChargeGroupType,
  HERB_CATEGORIES,
  LineProjectType,
  SearchMode,
  type SearchMode as Mode,
} from '@/front-desk/constants/charge'
import type { ChargeGroup, ChargeItem } from '@/front-desk/types'
import type { TraceCodeEntry } from '@/front-desk/api/charge'

/** A row of the stock search or of the service list. */
export type SearchRow = Record<string, unknown>

const present = (v: unknown): boolean => v !== null && v !== undefined && v !== ''
type Scalar = number | string
/** A row field that names or counts something: its number or text, else the fallback. */
const scalar = (v: unknown, ...fallbacks: unknown[]): Scalar | undefined => {
  for (const x of [v, ...fallbacks])
    if (typeof x === 'number' || (typeof x === 'string' && x !== '')) return x
  return undefined
}

/** A client key for what is not saved yet. */
export const clientKey = (): number => Math.floor(Math.random() * 1e12) + 1

/** The line's quantity as a number text ("1" when it has none). */
export function quantityOf(line: ChargeItem): string {
  const d = parseDecimal(line.num)
  return d ? toPlainText(d) : '1'
}

/** Sets the one quantity of a line (and its copy). */
export function setQuantity(line: ChargeItem, quantity: string | number): void {
  line.num = quantity
  line.totalCount = quantity
}

/**
 * Holds the line's trace codes to `units` (one code per unit, as the server does): the codes beyond
 * are dropped, the newest first (latest createdAt; of equal times the one further down the list,
 * where a scan adds it). Answers the dropped codes.
 */
export function dropCodesBeyond(line: ChargeItem, units: number): string[] {
  const list = line.traceCodeList ?? []
  if (list.length <= units) return []
  const newestFirst = list
    .map((c, i) => ({ c, i }))
    .sort((a, b) => toText(b.c.createdAt).localeCompare(toText(a.c.createdAt)) || b.i - a.i)
  const dropped = new Set(newestFirst.slice(0, list.length - Math.max(0, units)).map((e) => e.c))
  line.traceCodeList = list.filter((c) => !dropped.has(c))
  return [...dropped].map((c) => c.traceCode)
}

/** The key a repeated add is matched by: the batch, else the project, else the service. */
export function sameItemKey(line: ChargeItem): string {
  if (present(line.inventoryId)) return `i${toText(line.inventoryId)}`
  if (present(line.projectId)) return `p${toText(line.projectId)}`
  return `s${toText(line.serviceId)}`
}

/** The desk group type a search row makes. */
export function deskTypeOf(row: SearchRow, mode: Mode): number {
  if (mode === SearchMode.SERVICE) return ChargeGroupType.DESK_SERVICE
  return HERB_CATEGORIES.includes(toText(row.projectType))
    ? ChargeGroupType.DESK_HERB
    : ChargeGroupType.DESK_DRUG
}

/** Whether a line of the bill holding the same batch already carries `traceCode`. */
export function traceCodeHeld(groups: ChargeGroup[], inventoryId: unknown, traceCode: string): boolean {
  return groups.some((g) =>
    g.projectList.some(
      (l) =>
        toText(l.inventoryId) === toText(inventoryId) &&
        (l.traceCodeList ?? []).some((c) => c.traceCode === traceCode),
    ),
  )
}

/**
 * The line a search row makes; `traceCode` is the code it was found by (a scan). The row's id and
 * class value leave it: the id names the batch or the service, the class becomes `projectCategory`.
 */
export function deskLineOf(row: SearchRow, mode: Mode, traceCode = '', now = new Date()): ChargeItem {
  const type = deskTypeOf(row, mode)
  const { id, projectType, ...rest } = row
  const line: ChargeItem = {
    ...rest,
    vId: clientKey(),
    type,
    middleUnit: toText(row.unit),
    projectCategory: toText(projectType),
    status: 1,
  }
  if (mode === SearchMode.SERVICE) {
    line.serviceId = scalar(row.serviceId, id)
    line.projectId = scalar(row.projectId, id)
    line.projectType = LineProjectType.SERVICE
    line.price = scalar(row.retailPrice, row.price) ?? 0
  } else {
    line.inventoryId = scalar(row.inventoryId, id)
    line.projectType = LineProjectType.GOODS
    line.minNum = scalar(row.minNum, row.availableNum, row.stockNum)
    if (type === ChargeGroupType.DESK_HERB) {
      line.unit = toText(row.minUnit)
      line.price = scalar(row.splitPrice) ?? 0
    } else {
      line.price = scalar(row.retailPrice) ?? 0
    }
  }
  setQuantity(line, scalar(row.amount) ?? 1)
  if (traceCode) {
    line.traceCodeList = [
      {
        traceCode,
        splitFlag: present(row.splitFlag) && row.splitFlag !== 0 && row.splitFlag !== '0' ? 1 : 0,
        createdAt: formatDateTime(now),
      },
    ]
  }
  return line
}

/** Where a new desk group of `type` goes among the bill's groups. */
export function newGroupIndex(groups: ChargeGroup[], type: number): number {
  const at = (t: number) => groups.findIndex((g) => Number(g.type) === t)
  const services = at(ChargeGroupType.DESK_SERVICE)
  const drugs = at(ChargeGroupType.DESK_DRUG)
  if (type === ChargeGroupType.DESK_SERVICE) return 0
  if (type === ChargeGroupType.DESK_DRUG) return services >= 0 ? services + 1 : 0
  // Herbs: before the drugs when both desk groups are there, after the services when only they are.
  if (services >= 0 && drugs >= 0) return drugs
  if (services >= 0) return services + 1
  return 0
}

export type DeskAdd = { kind: 'grown' | 'added'; line: ChargeItem }

/**
 * Puts a desk line on the bill: a line of the same item in a group of its type takes the quantity
 * (and a new trace code); else the line joins that group, or a new group placed by newGroupIndex.
 */
export function placeDeskLine(
  groups: ChargeGroup[],
  line: ChargeItem,
  chargeId: ChargeItem['id'] = '',
): DeskAdd {
  const type = Number(line.type)
  const group = groups.find((g) => Number(g.type) === type)
  const same = group?.projectList.find((l) => sameItemKey(l) === sameItemKey(line))
  if (same) {
    setQuantity(same, toPlainText(add(parseDecimal(same.num) ?? ZERO, quantityOf(line))))
    for (const code of line.traceCodeList ?? []) {
      const list: TraceCodeEntry[] = (same.traceCodeList ??= [])
      if (!list.some((c) => c.traceCode === code.traceCode)) list.push(code)
    }
    return { kind: 'grown', line: same }
  }
  if (group) {
    group.projectList.push(line)
    return { kind: 'added', line }
  }
  const fresh: ChargeGroup = { id: '', vId: clientKey(), type, chargeId: chargeId ?? '', projectList: [line] }
  if (type === ChargeGroupType.DESK_HERB) fresh.usageInfo = { doseCount: 1 }
  groups.splice(newGroupIndex(groups, type), 0, fresh)
  return { kind: 'added', line }
}

/**
 * The stock check of a line: the error text when the needed amount, in smallest units, is above
 * the stock left; null when it fits, for services and for lines that carry no stock figure.
 */
export function stockShortage(
  line: ChargeItem,
  group: Pick<ChargeGroup, 'type' | 'usageInfo'>,
): string | null {
  if (
    Number(group.type) === ChargeGroupType.DESK_SERVICE ||
    Number(line.projectType) === LineProjectType.SERVICE
  )
    return null
  const left = parseDecimal(line.minNum)
  if (!left) return null
  let needed = parseDecimal(line.num) ?? ZERO
  if (Number(group.type) === ChargeGroupType.DESK_HERB) {
    const doses = Number(group.usageInfo?.doseCount)
    needed = multiply(needed, Number.isFinite(doses) && doses >= 1 ? doses : 1)
  }
  const inSmallest = line.minUnit && line.unit === line.minUnit
  if (!inSmallest) needed = multiply(needed, parseDecimal(line.minConversion) ?? 1)
  if (compare(needed, left) <= 0) return null
  return `${toText(line.projectName)} 库存剩余：${toPlainText(left)} ${toText(line.minUnit || line.unit)}`
}
