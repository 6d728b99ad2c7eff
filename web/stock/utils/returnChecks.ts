// The purchase return dialog apart from its widgets: the rule of 本次退货数量 as it is typed, the
// amount it proposes, the order's code map, and the checks of the lines before the return is saved.

import type { PurchaseOrderLine, TraceCodeEntry } from '@/stock/types'
import type { Id } from '@/shell/types'
import { TraceCodeStatus } from '@/stock/constants/codes'
import { compare, formatAmount, parseDecimal, toPlainText } from '@/shell/utils/money'
import { decimalInput } from '@/stock/utils/acceptance'
import { purchaseLineAmount } from '@/stock/utils/lineAmount'

/** A line of the dialog: the order's line with what is typed for the return. */
export interface ReturnLine extends PurchaseOrderLine {
  returnNum?: string | number | null
  returnPrice?: string | number | null
  /** pharmacy page: the line holds codes that could go back (status 1 or 2) */
  hasTraceCodes?: boolean
}

/** The count typed, when it is a number above 0; 0, empty or unreadable is no return of the line. */
export function returnCount(line: ReturnLine): string | null {
  const d = parseDecimal(line.returnNum)
  return d && compare(d, 0) > 0 ? toPlainText(d) : null
}

/**
 * The amount proposed for a count: the purchase line rule with the unit the count is in (the unit
 * the line was stocked in, which is its purchase unit), so a count of minimum units is not charged
 * at the pack price. Two decimals.
 */
export function returnAmountText(line: ReturnLine, count: string): string {
  const unit = line.stockInUnit || line.purchaseUnit || line.unit
  return formatAmount(purchaseLineAmount({ ...line, purchaseUnit: unit, num: count }), 2)
}

export interface CountTyped {
  returnNum: string
  /** the new 本次退货金额, when the count sets one */
  returnPrice?: string
  message?: string
}

/**
 * 本次退货数量 as it is typed: digits and one decimal point. A negative count, or one above what is
 * still returnable (refundNum), empties the field with its message; a count above 0 proposes its
 * amount; 0 is no return, so it clears the amount too.
 */
export function typeReturnCount(line: ReturnLine, text: string): CountTyped {
  const negative = text.trim().startsWith('-')
  if (negative) return { returnNum: '', returnPrice: '', message: '退货数量需要大于0' }
  const cleaned = decimalInput(text)
  const count = parseDecimal(cleaned)
  if (!count) return { returnNum: cleaned, returnPrice: '' }
  const left = parseDecimal(line.refundNum) ?? parseDecimal(0)!
  if (compare(count, left) > 0) return { returnNum: '', returnPrice: '', message: '退货数量不能大于可退数量' }
  if (compare(count, 0) === 0) return { returnNum: cleaned, returnPrice: '' }
  return { returnNum: cleaned, returnPrice: returnAmountText(line, toPlainText(count)) }
}

/** The number of codes a line's return takes: the whole part of its count, 0 when empty. */
export function returnCodeCount(line: ReturnLine): number {
  const d = parseDecimal(line.returnNum)
  if (!d || compare(d, 0) <= 0) return 0
  return Math.trunc(Number(toPlainText(d)))
}

// --- the order's codes --------------------------------------------------------------------------

/** One line's answer of the trace-code list: null when the call failed. */
export interface LineCodesAnswer {
  lineId: Id
  codes: TraceCodeEntry[] | null
}

export interface CodeMap {
  /** code text to status, over the order's asked lines */
  codes: Map<string, number>
  /** whether every asked line answered (and at least one was asked): only then is ownership checked */
  complete: boolean
  /** lines holding a code that could go back (scanned or reported) */
  marked: Set<string>
}

const canGoBack = (status: unknown) =>
  Number(status) === TraceCodeStatus.Scanned || Number(status) === TraceCodeStatus.Reported

export function buildCodeMap(answers: LineCodesAnswer[]): CodeMap {
  const codes = new Map<string, number>()
  const marked = new Set<string>()
  let failed = false
  for (const answer of answers) {
    if (!answer.codes) {
      failed = true
      continue
    }
    for (const entry of answer.codes) {
      codes.set(entry.traceCode, Number(entry.status))
      if (canGoBack(entry.status)) marked.add(String(answer.lineId))
    }
  }
  return { codes, marked, complete: answers.length > 0 && !failed }
}

/** Lines whose codes the pharmacy dialog asks for: western lines with an id. */
export const codeLines = (lines: ReturnLine[]): ReturnLine[] =>
  lines.filter((l) => Number(l.isChineseMedicine) === 0 && l.id !== undefined && l.id !== null && l.id !== '')

// --- the checks before saving ---------------------------------------------------------------------

const codeTexts = (line: ReturnLine): string[] => (line.traceCodeList ?? []).map((c) => c.traceCode)

const MAX_LISTED = 10

/**
 * The first problem of the pharmacy page's lines, or null: codes without a count, a marked line
 * without codes, a code count unlike the count, then (when the map is complete) codes that are not
 * the order's, the first ten listed.
 */
export function returnLinesProblem(lines: ReturnLine[], map: CodeMap | null): string | null {
  const foreign: string[] = []
  for (const [i, line] of lines.entries()) {
    const n = i + 1
    const codes = codeTexts(line)
    const count = returnCount(line)
    if (count === null) {
      if (codes.length) return `第${n}行已录入追溯码，请填写本次退货数量`
      continue
    }
    if (line.hasTraceCodes && !codes.length) return `第${n}行药品已录入追溯码，请录入本次退货追溯码`
    if (codes.length && compare(codes.length, count) !== 0)
      return `第${n}行追溯码数量(${codes.length})与本次退货数量(${count})不一致，请核对`
    if (map?.complete) for (const code of codes) if (!map.codes.has(code)) foreign.push(`第${n}行 ${code}`)
  }
  if (foreign.length) {
    const more = foreign.length > MAX_LISTED ? ' 等' : ''
    return `以下追溯码不属于本采购单：${foreign.slice(0, MAX_LISTED).join('、')}${more}，请核对`
  }
  return null
}

/** The lines as savePurchaseReturn takes them: without the dialog's own mark. */
export function returnBodyLines(lines: ReturnLine[], withCodes: boolean): PurchaseOrderLine[] {
  return lines.map((line) => {
    const { hasTraceCodes: _mark, ...rest } = line
    void _mark
    const out: PurchaseOrderLine = { ...rest }
    if (!withCodes) delete out.traceCodeList
    return out
  })
}

/** Whether any line returns something (the server refuses a return of nothing). */
export const returnsAnything = (lines: ReturnLine[]): boolean => lines.some((l) => returnCount(l) !== null)
