import { afterEach, describe, expect, it, vi } from 'vitest'
import { balanceBefore, reimbursedAmount, settlementRecordBody } from './record'

const bill = { id: 42, code: 'SF0001', registrationId: 7, outpatient_id: 8, patientId: 9 }
const setlinfo = {
  setl_id: 'ST1',
  mdtrt_id: 'MD1',
  psn_no: 'P1',
  medfee_sumamt: 12.5,
  fund_pay_sumamt: 10,
  psn_part_amt: 2.5,
  acct_pay: 2.5,
  psn_cash_pay: 0,
  balc: 100,
  setl_time: '2026-12-16 10:00:00',
  certno: '610102196505123418',
  mdtrt_cert_no: 'K1',
  brdy: '1965-05-12',
  tel: '1',
  mobile: '2',
  addr: '3',
  psn_cert_no: '4',
  psn_name: '张建国',
}

afterEach(() => vi.restoreAllMocks())

describe('settlement record', () => {
  it('carries the bill, the settlement and its amounts, without the private fields', () => {
    const body = settlementRecordBody(
      { setlinfo, his_id: 42, his_code: 'SF0001', status: 1, paymentPrice: '12.50' },
      bill,
    )
    expect(body).toMatchObject({
      chargeId: '42',
      registrationId: '7',
      outpatientId: '8',
      patientId: '9',
      mdtrtId: 'MD1',
      psnNo: 'P1',
      setlId: 'ST1',
      orginSettleId: '',
      chrgBchno: 'SF0001',
      medfeeSumamt: 12.5,
      acctPay: 2.5,
      balc: 100,
      status: 1,
      paymentPrice: '12.50',
      discount: 0,
    })
    const stored = JSON.parse(body!.setlinfoJson) as Record<string, unknown>
    for (const f of ['certno', 'mdtrt_cert_no', 'psn_cert_no', 'tel', 'mobile', 'addr', 'brdy'])
      expect(stored).not.toHaveProperty(f)
    expect(stored.psn_name).toBe('张建国')
  })

  it('a revocation names the revoked settlement and keeps its own number', () => {
    const own = settlementRecordBody(
      {
        setlinfo: { ...setlinfo, setl_id: 'ST2', medfee_sumamt: -12.5 },
        his_id: 42,
        his_code: 'SF0001',
        status: 2,
        orgin_setl_id: 'ST1',
      },
      bill,
    )
    expect(own).toMatchObject({ status: 2, setlId: 'ST2', orginSettleId: 'ST1', medfeeSumamt: -12.5 })
    // An answer without its own number is filed under the revoked one.
    const none = settlementRecordBody(
      { setlinfo: { mdtrt_id: 'MD1' }, his_id: 42, his_code: '', status: 2, orgin_setl_id: 'ST1' },
      bill,
    )
    expect(none).toMatchObject({ setlId: 'ST1', orginSettleId: 'ST1' })
  })

  it.each([
    [{ mdtrt_id: 'MD1' }, 42],
    [setlinfo, ''],
  ])('is skipped without a settlement number or a bill (%j, %j)', (info, hisId) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    expect(
      settlementRecordBody({ setlinfo: info, his_id: hisId, his_code: 'SF', status: 1 }, bill),
    ).toBeNull()
    expect(warn).toHaveBeenCalledWith('【医保-结算结果落库】缺少收费单主键或结算流水号，跳过')
  })
})

describe('derived amounts', () => {
  it.each([
    [{ medfee_sumamt: 4.1, fulamt_ownpay_amt: 0.5 }, 3.6],
    [{ medfee_sumamt: '0.3', fulamt_ownpay_amt: '0.1' }, 0.2],
    [{ medfee_sumamt: 12.5 }, 12.5],
    [{}, 0],
  ])('报销金额 of %j is %d', (info, expected) => {
    expect(reimbursedAmount(info)).toBe(expected)
  })

  it.each([
    [{ balc: 1266.18, acct_pay: 2.22 }, 1268.4],
    [{ balc: '0.1', acct_pay: '0.2' }, 0.3],
    [{ balc: 5 }, 5],
  ])('结算前账户余额 of %j is %d', (info, expected) => {
    expect(balanceBefore(info)).toBe(expected)
  })
})
