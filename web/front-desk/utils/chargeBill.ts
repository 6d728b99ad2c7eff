// What the cashier's page sends and prints from a bill's groups: the ticked lines to save, the
// fee lines of the insurance hand-off, and the blocks of the print templates.
import { multiply, parseDecimal, sum, formatAmount, toPlainText } from '@/shell/utils/money'
import { ChargeGroupType } from '@/front-desk/constants/charge'
import { doseCountOf, isDeskHerbs, lineKey } from './chargeAmounts'
import type { ChargeGroup, ChargeItem, PrintLine } from '@/front-desk/types'

/** Line statuses whose lines start ticked when a bill loads. */
const TICKED_STATUSES = new Set(['1', '2', '3', '4', '8'])

/** A loaded bill's groups made whole: line lists present, Chinese groups with a numeric dose count. */
export function normalizeGroups(groups: ChargeGroup[] | null | undefined): ChargeGroup[] {
  return (groups ?? []).map((g) => {
    const group: ChargeGroup = { ...g, projectList: [...(g.projectList ?? [])] }
    if (Number(g.type) === ChargeGroupType.CHINESE || Number(g.type) === ChargeGroupType.DESK_HERB) {
      const n = Number(g.usageInfo?.doseCount)
      group.usageInfo = g.usageInfo ? { ...g.usageInfo, doseCount: n >= 1 ? n : 1 } : { doseCount: 1 }
    }
    return group
  })
}

export const startTicked = (groups: ChargeGroup[]): string[] =>
  groups.flatMap((g) => g.projectList.filter((l) => TICKED_STATUSES.has(String(l.status))).map(lineKey))

/** The groups with only their ticked lines (groups left empty dropped), as the save sends them. */
export function tickedGroups(groups: ChargeGroup[], ticked: ReadonlySet<string>): ChargeGroup[] {
  return groups
    .map((g) => ({
      ...g,
      usageInfo: g.usageInfo ? { ...g.usageInfo } : g.usageInfo,
      projectList: g.projectList
        .filter((l) => ticked.has(lineKey(l)))
        .map((l) => ({ ...l, totalCount: l.num, traceCodeList: [...(l.traceCodeList ?? [])] })),
    }))
    .filter((g) => g.projectList.length > 0)
}

/** A line's quantity over the whole group: the desk's herbs count every dose. */
export function wholeQuantity(line: ChargeItem, group: ChargeGroup): string | number | undefined {
  if (!isDeskHerbs(group)) return line.num
  const n = parseDecimal(line.num)
  return n ? toPlainText(multiply(n, doseCountOf(group))) : line.num
}

/** Every line of the bill with its whole quantity (the ticket and the refund count these). */
export function linesWithWholeQuantity(groups: ChargeGroup[]): ChargeItem[] {
  return groups.flatMap((g) => g.projectList.map((l) => ({ ...l, num: wholeQuantity(l, g) })))
}

export interface FeeLine extends ChargeItem {
  chargeId: ChargeItem['id']
  rxno: string | number
  projectPrice: ChargeItem['price']
  projectCount: string | undefined
  usageInfo?: ChargeGroup['usageInfo']
}

/** The fee lines of the insurance hand-off: the ticked lines of the saved groups. */
export function feeLines(groups: ChargeGroup[], chargeId: string | number, rxno: string | number): FeeLine[] {
  return groups.flatMap((g) =>
    g.projectList.map((l) => ({
      ...l,
      chargeId,
      rxno,
      projectPrice: l.price,
      projectCount: l.countPrice,
      usageInfo: g.usageInfo,
      num: wholeQuantity(l, g),
    })),
  )
}

/** The first fee line without an insurance code, if any. */
export const uninsuredLine = (lines: ChargeItem[]): ChargeItem | undefined => lines.find((l) => !l.chsCode)

/** The sum of a group's line amounts, two decimals. */
export const groupTotal = (group: ChargeGroup): string =>
  formatAmount(sum(group.projectList.map((l) => parseDecimal(l.countPrice) ?? 0)))

/** An infusion group's lines split by groupCode, in order of first appearance. */
export function infusionGroups(lines: ChargeItem[]): PrintLine[][] {
  const order: string[] = []
  const byCode = new Map<string, PrintLine[]>()
  for (const l of lines) {
    const code = String(l.groupCode ?? '')
    if (!byCode.has(code)) {
      byCode.set(code, [])
      order.push(code)
    }
    byCode.get(code)?.push(l as PrintLine)
  }
  return order.map((c) => byCode.get(c) ?? [])
}
