import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import {
  ABOVE_REFUNDABLE,
  BELOW_ZERO,
  chooseCodes,
  codesToReturn,
  openRefundLines,
  orderAmount,
  refundAll,
  refundEntries,
  refundTotal,
  typeAmount,
  type RefundLine,
} from './refund'
import type { ChargeItem } from '@/front-desk/types'

const codes = (...list: [string, number?][]) =>
  list.map(([traceCode, returnFlag = 0]) => ({ traceCode, splitFlag: 0, returnFlag }))

const line = (fields: Partial<ChargeItem> = {}): RefundLine =>
  openRefundLines([{ id: 1, num: 3, refundNum: 0, status: 3, paymentPrice: 12.8, ...fields }])[0]!

describe('the refund amounts', () => {
  it.each([
    // amounts typed, paid per unit, refund
    [['1'], [12.8], '12.80'],
    [['3'], [0.1], '0.30'], // no binary fraction: 3 × 0.1 is 0.30
    [['1', '2'], [33.335, 0.05], '33.44'], // 33.335 + 0.10 = 33.435 rounds half up
    [['', '2'], [9.99, 1.5], '3.00'], // a line without an amount adds nothing
    [['0.5'], ['7.333'], '3.67'],
  ])('%j at %j gives back %s', (amounts, prices, total) => {
    const lines = amounts.map((amount, i) => ({ ...line({ paymentPrice: prices[i] }), amount }))
    expect(refundTotal(lines)).toBe(total)
  })

  it('shows the order amount as paid per unit × quantity', () => {
    expect(orderAmount(line({ paymentPrice: 12.8, num: 3 }))).toBe('38.40')
    expect(orderAmount(line({ paymentPrice: null }))).toBe('0.00')
  })

  it('checks a typed quantity against what is left, emptying a refused one', () => {
    const l = line({ num: 3, refundNum: 1 })
    expect([typeAmount(l, '3'), l.amount]).toEqual([ABOVE_REFUNDABLE, ''])
    expect([typeAmount(l, '-1'), l.amount]).toEqual([BELOW_ZERO, ''])
    expect([typeAmount(l, '2'), l.amount]).toEqual([null, '2'])
  })
})

describe('the lines on opening', () => {
  it('opens a status-8 line with its requested quantity, locked, and nothing refunded yet', () => {
    const [requested, paid, split] = openRefundLines([
      { id: 1, num: 4, refundNum: 2, status: 8 },
      { id: 2, num: 4, refundNum: 1, status: 3 },
      { id: 3, num: 4, refundNum: 0, status: 3, split: 1 },
    ])
    expect([requested!.amount, requested!.refundNum, requested!.locked]).toEqual([2, 0, true])
    expect([paid!.amount, paid!.refundNum, paid!.locked]).toEqual(['', 1, false])
    expect(split!.locked).toBe(true)
  })

  it('全退 fills what is left of each open line and leaves locked ones as they are', () => {
    const lines = openRefundLines([
      { id: 1, num: 3, refundNum: 1, status: 3 },
      { id: 2, num: 2, refundNum: 2, status: 4 },
      { id: 3, num: 2, refundNum: 0, status: 3, split: 1 },
    ])
    refundAll(lines)
    expect(lines.map((l) => l.amount)).toEqual(['2', '', ''])
  })

  it('copies the lines, reactive ones too, so the bill is untouched', () => {
    const bill = reactive([{ id: 1, num: 3, traceCodeList: codes(['A']) }])
    openRefundLines(bill)[0]!.traceCodeList![0]!.returnFlag = 1
    expect(bill[0]!.traceCodeList[0]!.returnFlag).toBe(0)
  })
})

describe('the codes that go back', () => {
  const collected = codes(['A'], ['B'], ['C'], ['R', 1])
  it.each([
    // num, refunded, amount typed, codes chosen, codes sent
    [3, 0, '1', [], []], // a part without a choice: which boxes came back is unknown
    [3, 0, '3', [], ['A', 'B', 'C']], // the whole remaining quantity: the codes not yet returned
    [4, 1, '3', [], ['A', 'B', 'C']],
    [4, 1, '2', [], []],
    [3, 0, 'chosen', ['C', 'A'], ['C', 'A']],
  ])('num %i, refunded %i, amount %s, chosen %j sends %j', (num, refundNum, amount, chosen, sent) => {
    const l = line({ num, refundNum, traceCodeList: collected })
    if (amount === 'chosen') chooseCodes(l, chosen)
    else typeAmount(l, amount)
    expect(codesToReturn(l)).toEqual(sent)
  })

  it('takes the number of codes chosen as the quantity, and drops a choice a smaller quantity contradicts', () => {
    const l = line({ traceCodeList: collected })
    chooseCodes(l, ['A', 'B'])
    expect(l.amount).toBe(2)
    typeAmount(l, '1')
    expect(l.traceCodes).toEqual([])
    chooseCodes(l, [])
    expect(l.amount).toBe('')
  })

  it('sends only the lines with a quantity', () => {
    const lines = openRefundLines([
      { id: 7, num: 3, status: 3, paymentPrice: 12.8, traceCodeList: collected },
      { id: 8, num: 2, status: 3, paymentPrice: 5 },
    ])
    chooseCodes(lines[0]!, ['B', 'A'])
    expect(refundEntries(lines)).toEqual([
      { id: 7, refundNum: 2, refundPrice: 12.8, traceCodeList: [{ traceCode: 'B' }, { traceCode: 'A' }] },
    ])
    chooseCodes(lines[0]!, [])
    expect(refundEntries(lines)).toEqual([])
  })
})
