import { describe, expect, it, vi } from 'vitest'
import {
  confirmRefund,
  NO_SETTLEMENT,
  QUERY_FAILED,
  REVOKE_UNREACHABLE,
  WRITE_BACK_FAILED,
  type RefundCalls,
} from './refundFlow'
import { NOTHING_TO_REFUND, openRefundLines, typeAmount } from '@/front-desk/utils/refund'

const ok = (result: unknown = null) => Promise.resolve({ code: 200, message: '操作成功', result })
const SETTLED = { setlId: 'S1', mdtrtId: 'M1', psnNo: 'P1' }

function calls(overrides: Partial<RefundCalls> = {}) {
  return {
    refundCharge: vi.fn(() => ok()),
    querySettlementByCharge: vi.fn(() => ok(SETTLED)),
    cancelSettlement: vi.fn(() => ok()),
    saveChsSettlement: vi.fn(() => ok()),
    confirmRevoke: vi.fn(() => Promise.resolve(true)),
    error: vi.fn(),
    success: vi.fn(),
    ...overrides,
  }
}

function oneUnit() {
  const lines = openRefundLines([{ id: 5, num: 2, status: 3, paymentPrice: 10 }])
  typeAmount(lines[0]!, '1')
  return lines
}
const insured = { chargeId: 9, paymentType: 6 }

describe('the refund confirm', () => {
  it('refuses an empty refund before any call, insured or not', async () => {
    for (const bill of [insured, { chargeId: 9, paymentType: 1 }]) {
      const c = calls()
      expect(await confirmRefund(c, { revoked: false }, bill, openRefundLines([{ id: 5, num: 2 }]))).toBe(
        false,
      )
      expect(c.error).toHaveBeenCalledWith(NOTHING_TO_REFUND)
      for (const call of [c.querySettlementByCharge, c.refundCharge, c.cancelSettlement])
        expect(call).not.toHaveBeenCalled()
    }
  })

  it('revokes, records the revocation with status 2, then books', async () => {
    const c = calls()
    expect(await confirmRefund(c, { revoked: false }, insured, oneUnit())).toBe(true)
    expect(c.cancelSettlement).toHaveBeenCalledWith({ setl_id: 'S1', mdtrt_id: 'M1', psn_no: 'P1' })
    expect(c.saveChsSettlement).toHaveBeenCalledWith({
      chargeId: '9',
      setlId: 'S1',
      orginSettleId: 'S1',
      mdtrtId: 'M1',
      psnNo: 'P1',
      status: 2,
    })
    expect(c.refundCharge).toHaveBeenCalledWith({
      chargeId: 9,
      paymentType: 6,
      refundList: [{ id: 5, refundNum: 1, refundPrice: 10, traceCodeList: [] }],
    })
  })

  it.each([
    ['a rejected query', { querySettlementByCharge: () => Promise.reject(new Error('x')) }, QUERY_FAILED],
    [
      'an unanswered query',
      { querySettlementByCharge: () => Promise.resolve({ code: 500, message: 'x', result: null }) },
      NO_SETTLEMENT,
    ],
    [
      'a refused revocation',
      { cancelSettlement: () => Promise.resolve({ code: 500, message: '', result: null }) },
      '医保结算撤销失败：请稍后重试',
    ],
    [
      'an unreachable assistant',
      { cancelSettlement: () => Promise.reject(new Error('x')) },
      REVOKE_UNREACHABLE,
    ],
    [
      'an unrecorded revocation',
      { saveChsSettlement: () => Promise.resolve({ code: 500, message: 'x', result: null }) },
      WRITE_BACK_FAILED,
    ],
  ])('stops at %s without booking', async (_, overrides, message) => {
    const c = calls(overrides as Partial<RefundCalls>)
    expect(await confirmRefund(c, { revoked: false }, insured, oneUnit())).toBe(false)
    expect(c.error).toHaveBeenCalledWith(message)
    expect(c.refundCharge).not.toHaveBeenCalled()
  })

  it.each([
    ['no settlement at all', null],
    ['a record without setlId', { mdtrtId: 'M1' }],
  ])('books a bill whose settlement was revoked already (%s) without revoking', async (_, found) => {
    const c = calls({ querySettlementByCharge: vi.fn(() => ok(found)) })
    expect(await confirmRefund(c, { revoked: false }, insured, oneUnit())).toBe(true)
    for (const call of [c.confirmRevoke, c.cancelSettlement, c.saveChsSettlement])
      expect(call).not.toHaveBeenCalled()
    expect(c.refundCharge).toHaveBeenCalledTimes(1)
  })

  it('retries a failed booking straight away once the revocation was recorded', async () => {
    const session = { revoked: false }
    const book = vi.fn<RefundCalls['refundCharge']>(() =>
      Promise.resolve({ code: 500, message: '库存写入失败', result: null }),
    )
    const query = vi.fn<RefundCalls['querySettlementByCharge']>(() => ok(SETTLED))
    const c = calls({ refundCharge: book, querySettlementByCharge: query })
    expect(await confirmRefund(c, session, insured, oneUnit())).toBe(false)
    expect(session.revoked).toBe(true)
    expect(c.error).toHaveBeenLastCalledWith('库存写入失败')
    // The settlement is revoked now, so it would no longer be found: the retry must not look for it.
    book.mockImplementation(() => ok())
    query.mockImplementation(() => ok(null))
    expect(await confirmRefund(c, session, insured, oneUnit())).toBe(true)
    expect(c.cancelSettlement).toHaveBeenCalledTimes(1)
    expect(c.querySettlementByCharge).toHaveBeenCalledTimes(1)
  })

  it('records again, without revoking again, a revocation whose record failed', async () => {
    const session = { revoked: false }
    const record = vi.fn<RefundCalls['saveChsSettlement']>(() =>
      Promise.resolve({ code: 500, message: 'x', result: null }),
    )
    const c = calls({ saveChsSettlement: record })
    expect(await confirmRefund(c, session, insured, oneUnit())).toBe(false)
    expect(c.refundCharge).not.toHaveBeenCalled()
    // Still failing: nothing is booked, and the revocation stays the one to record.
    expect(await confirmRefund(c, session, insured, oneUnit())).toBe(false)
    expect(c.refundCharge).not.toHaveBeenCalled()
    record.mockImplementation(() => ok())
    expect(await confirmRefund(c, session, insured, oneUnit())).toBe(true)
    expect(record).toHaveBeenCalledTimes(3)
    expect(record).toHaveBeenLastCalledWith(expect.objectContaining({ setlId: 'S1', status: 2 }))
    for (const once of [c.querySettlementByCharge, c.confirmRevoke, c.cancelSettlement, c.refundCharge])
      expect(once).toHaveBeenCalledTimes(1)
  })
})
