// The fee lines the insurance is sent, built from the bill lines, and the amount they come to.
import { formatDateTime, toText } from '@/shell/utils/format'
import { formatAmount, multiply, parseDecimal, sum, ZERO, type Decimal } from '@/shell/utils/money'
import type { BillLine, FeeLine } from './types'

/** A field as text: absent and null are empty. */

/** The first value that is present and not empty, else an empty text. */
export function firstOf(...values: unknown[]): unknown {
  for (const v of values) if (v !== undefined && v !== null && v !== '') return v
  return ''
}

/**
 * The n-th bill line becomes fee line n. A medical institution sends each line's own prescription
 * number; a drugstore sale has none.
 */
export function buildFeeLines(
  lines: readonly BillLine[],
  opts: { clinic: boolean; now?: string },
): FeeLine[] {
  const now = opts.now ?? formatDateTime()
  return lines.map((line, i) => {
    const sn = i + 1
    const usage = line.usageInfo && typeof line.usageInfo === 'object' ? line.usageInfo : null
    const codes = Array.isArray(line.traceCodeList) ? line.traceCodeList : []
    return {
      ...line,
      feedetl_sn: sn,
      rxno: opts.clinic ? toText(line.rxno) : '',
      rx_circ_flag: '0',
      fee_ocur_time: toText(firstOf(line.createdAt, now)),
      med_list_codg: toText(line.hisCode),
      med_list_name: toText(line.hisName),
      medins_list_codg: toText(line.projectCode),
      medins_list_name: toText(line.projectName),
      det_item_fee_sumamt: line.projectCount,
      cnt: line.num,
      pric: line.projectPrice,
      sin_dos_dscr: usage ? firstOf(usage.doseCount) : firstOf(line.dose),
      used_frqu_dscr: usage ? firstOf(usage.frequency) : firstOf(line.frequency),
      prd_days: firstOf(line.days),
      medc_way_dscr: firstOf(line.deliveryWay),
      drug_trac_info: codes.map((c) => ({
        feedetl_sn: sn,
        drug_trac_codg: toText(c.traceCode),
        trdn_flag: c.splitFlag,
      })),
    }
  })
}

const decimalOf = (v: unknown): Decimal => parseDecimal(v) ?? ZERO

/**
 * What the fee lines come to, with two decimals; empty when there is no line. Each line counts at
 * its own amount (det_item_fee_sumamt), which is what the bill asks and what the insurance adds up
 * against medfee_sumamt; price × count stands in only for a line without one. Herbs are priced
 * per dose and then times the doses, so 0.25/g at 2.5 g × 3 is 0.63 × 3 = 1.89 while price × count
 * gives 1.88: a total of price × count would send a bill the insurance refuses every time.
 */
export function feeTotal(lines: readonly FeeLine[]): string {
  if (lines.length === 0) return ''
  const amountOf = (l: FeeLine) =>
    parseDecimal(l.det_item_fee_sumamt) ?? multiply(decimalOf(l.pric), decimalOf(l.cnt))
  return formatAmount(sum(lines.map(amountOf)), 2)
}

/** The amount settled: the fee total, or the bill's price when there is no fee line. */
export function settleAmount(total: string, orderPrice: unknown): string {
  if (total !== '') return total
  return formatAmount(orderPrice, 2, '')
}
