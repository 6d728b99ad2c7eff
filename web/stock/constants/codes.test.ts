import { describe, expect, it } from 'vitest'
import {
  auditStatusLabel,
  isLockedTraceCode,
  paymentChannelLabel,
  paymentStatusLabel,
  traceCodeStatusLabel,
  warehousingStatusLabel,
} from './codes'

describe('stock code sets', () => {
  it.each([
    [0, '未扫码', '#f56c6c'],
    ['1', '已扫码', '#67c23a'],
    [2, '已上报入库', '#909399'],
    [3, '已退货', '#e6a23c'],
    [4, '已扫码', '#67c23a'],
    [undefined, '已扫码', '#67c23a'],
  ])('trace code status %s reads %s', (status, label, color) => {
    expect(traceCodeStatusLabel(status)).toEqual({ label, color })
  })

  it('only reported and returned codes are locked on their line', () => {
    expect([0, 1, 2, '3', 4].map(isLockedTraceCode)).toEqual([false, false, true, true, false])
  })

  it('warehousing 0 is drawn exactly like 1', () => {
    expect(warehousingStatusLabel(0)).toEqual(warehousingStatusLabel(1))
    expect(warehousingStatusLabel('2')).toEqual({ label: '已入库', color: '#529b2e' })
  })

  it('audit, payment and channel labels follow the codes, unknown codes have none', () => {
    expect(auditStatusLabel(3)).toEqual({ label: '驳回', color: '#F56C6C' })
    expect(auditStatusLabel(9).label).toBe('')
    expect(paymentStatusLabel('1')).toEqual({ label: '部分付款', color: '#409eff' })
    expect([paymentChannelLabel(1), paymentChannelLabel('4'), paymentChannelLabel(7)]).toEqual([
      '银行卡支付',
      '线下支付',
      '',
    ])
  })
})
