// The rules of the outpatient dispensing page that need no screen: the texts of the services and
// of the groups, which lines can be ticked, which package insert a line opens, and the return counts.
import { toText } from '@/shell/utils/format'
import {
  compare,
  formatPrice,
  isAmount,
  multiply,
  subtract,
  toPlainText,
  type Amount,
} from '@/shell/utils/money'
import type { TraceCodeEntry } from '@/front-desk/api/charge'
import type { Id } from '@/shell/types'
import type { ReturnLine } from '@/pharmacy/api/dispense'
import {
  CHINESE_GROUP_TYPES,
  DISPENSE_STATUS,
  LineStatus,
  type DispenseGroup,
  type DispenseLine,
  type StatusTag,
} from '@/pharmacy/dispensing/types'

const BLANKS = '    '
const linesOf = (g: DispenseGroup): DispenseLine[] => g.dispenseProjectList ?? []
const numberOf = (v: unknown): Amount => (isAmount(v) ? (v as Amount) : 0)

/** The tag of a record's state; an unknown state shows its own name in the default colour. */
export function statusTagOf(status: unknown, name?: string): StatusTag {
  const known = DISPENSE_STATUS[Number(status) as keyof typeof DISPENSE_STATUS]
  return known ?? { label: name ?? '', color: '' }
}

/** A number field read as a number; absent (or not a number) stays absent. */
export function optionalNumber(v: unknown): number | undefined {
  if (v === null || v === undefined || v === '') return undefined
  const n = Number(v)
  return Number.isFinite(n) ? n : undefined
}

export const isChineseGroup = (g: DispenseGroup) =>
  (CHINESE_GROUP_TYPES as readonly number[]).includes(Number(g.type))
export const lineStatusOf = (line: Pick<DispenseLine, 'status'>) => Number(line.status)
export const isDispensable = (line: Pick<DispenseLine, 'status'>) =>
  lineStatusOf(line) === LineStatus.Awaiting
export const isSplit = (line: Pick<DispenseLine, 'split'>) => Number(line.split) === 1

/** "西药处方(2种)    中药处方(3种)": what the 审核 and 调配 rows and their dialogs name. */
export function serviceSummary(groups: DispenseGroup[]): string {
  return groups.map((g) => `${toText(g.typeName)}(${linesOf(g).length}种)`).join(BLANKS)
}

/** The groups with ticked lines and how many of each, as the dispensing dialog names them. */
export function dispenseSummary(groups: DispenseGroup[], ticked: ReadonlySet<Id>): string {
  return groups
    .map((g) => ({ g, n: linesOf(g).filter((l) => ticked.has(l.id)).length }))
    .filter(({ n }) => n > 0)
    .map(({ g, n }) => `${toText(g.typeName)}(${n}种)`)
    .join(BLANKS)
}

/** The lines ticked when a record loads: every line still to be dispensed. */
export function initiallyTicked(groups: DispenseGroup[]): Id[] {
  return groups.flatMap((g) =>
    linesOf(g)
      .filter(isDispensable)
      .map((l) => l.id),
  )
}

/** The foot of a group's table. */
export function groupFooter(g: DispenseGroup): string {
  const total = `合计：￥${formatPrice(g.totalPrice, '0.00')}`
  if (!isChineseGroup(g)) return `共 ${linesOf(g).length} 种， ${total}`
  const u = g.usageInfo ?? {}
  let s = `共 ${toText(u.doseCount)} 剂，`
  if (u.requirement) s += `${u.requirement}，`
  if (u.frequency) s += `${u.frequency}，`
  if (u.remark) s += `备注：${u.remark}，`
  return s + total
}

export type InsertKind = 'west' | 'ch' | 'service'
/** What a click on a line's name opens: an insert, the note that there is none, or nothing. */
export type InsertChoice = { open: InsertKind } | { missing: '该项目暂无说明' } | { none: true }

export function insertFor(groupType: unknown, line: DispenseLine): InsertChoice {
  const kinds: Record<number, [InsertKind, keyof DispenseLine]> = {
    0: ['service', 'countryCode'],
    1: ['west', 'code'],
    2: ['west', 'code'],
    3: ['ch', 'chsCode'],
    5: ['ch', 'chsCode'],
    6: ['west', 'code'],
    7: ['service', 'countryCode'],
  }
  const kind = kinds[Number(groupType)]
  if (!kind) return { none: true }
  return toText(line[kind[1]]) ? { open: kind[0] } : { missing: '该项目暂无说明' }
}

// ---- returns ----

// Herb lines are offered and taken back here like any other line (their whole quantity counted), so
// the notice no longer names them among what cannot be returned.
export const RETURN_NOTICE = '温馨提示：退药操作不可逆，请谨慎操作！暂不支持拆零药品退药。'
export const RETURN_TOO_SMALL = '退数量需要大于0'
export const RETURN_TOO_LARGE = '退数量不能大于可退数量'
export const NOTHING_TO_RETURN = '没有可退药项目'

/** A line of the return dialog: the line's whole count, what is left to return and the count asked. */
export interface ReturnRow extends DispenseLine {
  /** the whole count: a Chinese line's per-dose count times the group's doses */
  num: string
  /** num − returnNum */
  returnable: string
  returned: string
  /** the count to return; null for none */
  returnCount: number | null
  /** the codes chosen to come back with the return */
  traceCodes?: string[]
  /** split lines and lines in status 0 or 8 take no count */
  locked: boolean
}

const clampZero = (v: Amount) => (compare(v, 0) < 0 ? '0' : toPlainText(v))

/** The rows of the return dialog, every line of every group, none with a count yet. */
export function returnRows(groups: DispenseGroup[]): ReturnRow[] {
  return groups.flatMap((g) => {
    const doses = isChineseGroup(g) ? optionalNumber(g.usageInfo?.doseCount) || 1 : 1
    return linesOf(g).map((line) => {
      const num = toPlainText(multiply(doses, numberOf(line.num)))
      const returned = toPlainText(numberOf(line.returnNum))
      const status = lineStatusOf(line)
      return {
        ...line,
        traceCodeList: line.traceCodeList ? line.traceCodeList.map((e) => ({ ...e })) : line.traceCodeList,
        num,
        returned,
        returnable: clampZero(subtract(num, returned)),
        returnCount: null,
        traceCodes: undefined,
        locked: isSplit(line) || status === LineStatus.Locked || status === LineStatus.Held,
      }
    })
  })
}

/** The bulk buttons are hidden while any line is held (status 8). */
export const bulkAllowed = (rows: ReturnRow[]) => !rows.some((r) => lineStatusOf(r) === LineStatus.Held)

/**
 * A count typed for a row: below 0 or above what is left it is refused (the field empties); 0 asks
 * for no return. Locked rows take nothing.
 */
export function checkReturnCount(
  row: ReturnRow,
  value: number | null | undefined,
): { count: number | null } | { refused: string } {
  if (row.locked || value === null || value === undefined || Number.isNaN(value)) return { count: null }
  if (value < 0) return { refused: RETURN_TOO_SMALL }
  if (compare(String(value), row.returnable) > 0) return { refused: RETURN_TOO_LARGE }
  return { count: value }
}

/** "全退": every unlocked row asks for all that is left. */
export function returnAll(rows: ReturnRow[]): void {
  for (const r of rows) if (!r.locked) r.returnCount = Number(r.returnable)
}

/**
 * The codes chosen in the return picker: the count becomes their number, none empties it. More codes
 * than are left to return are refused and the row stays as it was.
 */
export function takeReturnCodes(row: ReturnRow, codes: string[]): { refused: string } | null {
  if (compare(codes.length, row.returnable) > 0) return { refused: RETURN_TOO_LARGE }
  row.traceCodes = [...codes]
  row.returnCount = codes.length > 0 ? codes.length : null
  return null
}

/** The lines sent back; an error text when no row asks for a return. */
export function returnBody(rows: ReturnRow[]): { lines: ReturnLine[] } | { refused: string } {
  const lines = rows
    .filter((r) => !r.locked && r.returnCount !== null && r.returnCount > 0)
    .map((r) => {
      const line: ReturnLine = { id: r.id, returnNum: r.returnCount as number }
      if (r.traceCodes && r.traceCodes.length > 0) line.traceCodeList = [...r.traceCodes]
      return line
    })
  return lines.length > 0 ? { lines } : { refused: NOTHING_TO_RETURN }
}

/** The trace codes a line carries into the dispensing call, for the lines whose codes were looked at. */
export function dispensedCodes(
  ticked: Id[],
  edited: ReadonlyMap<Id, TraceCodeEntry[]>,
): { id: Id; traceCodeList: TraceCodeEntry[] }[] {
  return ticked
    .filter((id) => edited.has(id))
    .map((id) => ({ id, traceCodeList: (edited.get(id) ?? []).map((e) => ({ ...e })) }))
}
