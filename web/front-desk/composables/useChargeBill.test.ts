import { beforeEach, describe, expect, it, vi } from 'vitest'

const ui = vi.hoisted(() => ({ success: vi.fn(), info: vi.fn(), error: vi.fn(), warning: vi.fn() }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { success: ui.success, info: ui.info, error: ui.error, warning: ui.warning },
}))
vi.mock('@/shell/utils/clickThrottle', () => ({ clickThrottle: () => true }))
const calls = vi.hoisted(() => ({ save: vi.fn(), pay: vi.fn(), info: vi.fn() }))
vi.mock('@/front-desk/api/charge', () => ({
  saveCharge: calls.save,
  payCharge: calls.pay,
  getChargeInfo: calls.info,
  repayCharge: vi.fn(),
  closeCharge: vi.fn(),
  deleteChargeProject: vi.fn(),
}))

import { useChargeBill } from './useChargeBill'
import { deskLineOf } from '@/front-desk/utils/deskLines'

const drug = {
  id: 11,
  projectName: '板蓝根颗粒',
  projectType: 'CHINESE_PATENT_MEDICINE',
  unit: '盒',
  retailPrice: '50',
}

function deskSale(row: Record<string, unknown> = drug) {
  const bill = useChargeBill({ reloadList: () => undefined })
  bill.addRow(deskLineOf(row, '1'))
  return bill
}

beforeEach(() => {
  vi.clearAllMocks()
  calls.info.mockResolvedValue({ code: 200, result: { id: 7, code: 'SF1', status: 3, chargeGroups: [] } })
})

describe('charging', () => {
  it('sends the payable of the discounted total and the dispense tick after the submit', async () => {
    const bill = deskSale()
    bill.checkout.discount = '8.5'
    bill.checkout.discountPrice = '5'
    bill.setDispense(true)
    calls.save.mockResolvedValue({ code: 200, result: { id: 7, code: 'SF1' } })
    calls.pay.mockResolvedValue({ code: 200 })
    expect(await bill.charge('submit', 1)).toBe(true)
    expect(calls.save.mock.calls[0][0]).toMatchObject({ operateFlag: 'submit', id: '' })
    expect(calls.pay).toHaveBeenCalledWith(
      expect.objectContaining({ chargeId: 7, paymentPrice: '37.50', isDispense: true, paymentType: 1 }),
    )
    expect(bill.paidDialog.value).toBe(true)
  })

  it('never pays after a failed save, nor saves without ticked lines', async () => {
    const bill = deskSale()
    calls.save.mockResolvedValue({ code: 500, message: '库存不足' })
    expect(await bill.charge('submit', 1)).toBe(false)
    expect(ui.error).toHaveBeenCalledWith('库存不足')
    bill.setTicked([])
    expect(await bill.charge('submit', 1)).toBe(false)
    expect(ui.warning).toHaveBeenCalledWith('暂无收费项目')
    expect(calls.pay).not.toHaveBeenCalled()
  })

  it('names an uninsured line before submitting an insurance payment', async () => {
    const bill = deskSale()
    expect(await bill.charge('submit', 6)).toBe(false)
    expect(ui.warning).toHaveBeenCalledWith('项目【板蓝根颗粒】不支持医保，请选择其他支付方式')
    expect(calls.save).not.toHaveBeenCalled()

    const insured = deskSale({ ...drug, chsCode: 'ZA01' })
    calls.save.mockResolvedValue({
      code: 200,
      result: { id: 9, code: 'SF9', createdAt: 't', paymentPrice: '50.00' },
    })
    expect(await insured.charge('submit', 6)).toBe(true)
    expect(insured.insurance.value?.data).toMatchObject({
      chargeId: 9,
      code: 'SF9',
      ipt_otp_no: 'SF9',
      orderPrice: '50.00',
    })
    expect(insured.insurance.value?.data.children[0]).toMatchObject({
      chargeId: 9,
      projectPrice: '50',
      projectCount: '50.00',
    })
    expect(calls.pay).not.toHaveBeenCalled()
  })

  it("starts 合计 at the bill's totalPrice and follows the ticks from their first change", async () => {
    const groups = [
      {
        id: 1,
        type: 6,
        projectList: [
          { id: 1, num: 1, price: '2', status: 1 },
          { id: 2, num: 1, price: '3', status: 0 },
        ],
      },
    ]
    calls.info.mockResolvedValue({
      code: 200,
      result: { id: 7, code: 'SF1', status: 1, totalPrice: '5', chargeGroups: groups },
    })
    const bill = useChargeBill({ reloadList: () => undefined })
    await bill.load(7)
    expect(bill.total.value).toBe('5.00')
    bill.setTicked(['1'])
    expect(bill.total.value).toBe('2.00')
  })

  it('resets the quantity the cashier typed when the stock cannot cover it', () => {
    const bill = deskSale({ ...drug, minConversion: 20, availableNum: 40 })
    const [group] = bill.groups.value
    const [line] = group.projectList
    line.num = 3
    bill.checkQuantity(group, line)
    expect([line.num, line.totalCount]).toEqual([1, 1])
    expect(ui.error).toHaveBeenCalledWith('板蓝根颗粒 库存剩余：40 盒')
  })

  it('drops the codes beyond the reset quantity, the newest first, and says which', () => {
    const bill = useChargeBill({ reloadList: () => undefined })
    const row = { ...drug, minConversion: 20, availableNum: 40 }
    bill.addRow(deskLineOf(row, '1', '81000000000000000001', new Date('2026-01-01T08:00:00')))
    bill.addRow(deskLineOf(row, '1', '81000000000000000002', new Date('2026-01-01T08:00:05')))
    bill.addRow(deskLineOf(row, '1', '81000000000000000003', new Date('2026-01-01T08:00:05')))
    const [group] = bill.groups.value
    const [line] = group.projectList
    expect(line.num).toBe('3')
    bill.checkQuantity(group, line)
    expect(line.traceCodeList?.map((c) => c.traceCode)).toEqual(['81000000000000000001'])
    expect(ui.warning).toHaveBeenCalledWith(
      '数量已重置，已移除多余的追溯码：81000000000000000003、81000000000000000002',
    )
  })
})
