import { describe, expect, it } from 'vitest'
import {
  actionConfig,
  actionFirstDay,
  buildActionPayload,
  checkRejectReason,
  initialActionTime,
  isDayBefore,
  parseLocalDateTime,
} from './orderAction'
import type { OrderActionType } from '@/orders/constants/orderAction'

const day = (text: string) => parseLocalDateTime(text)!

describe('action dialog wording', () => {
  it('reads 护士 for 医生 on the nursing station, in the tip, the placeholder and the staff list', () => {
    const doctor = actionConfig('submit')
    expect([doctor.staffPlaceholder, doctor.staffJob, doctor.allText]).toEqual([
      '请选择提交医生',
      '医生',
      '全部提交',
    ])
    const nurse = actionConfig('submit', 'nurse')
    expect(nurse.tip).toBe('提示：勾选后可以修改医嘱开始时间和重新选择提交护士。')
    expect([nurse.staffPlaceholder, nurse.staffJob]).toEqual(['请选择提交护士', '护士'])
    expect(actionConfig('process').allText).toBeUndefined()
    expect(actionConfig('check', 'nurse').staffPlaceholder).toBe('请选择核对护士')
  })
})

describe('the starting time', () => {
  const now = new Date(2026, 11, 15, 9, 5, 7)
  it.each<[OrderActionType, string, string]>([
    ['submit', '', '2026-12-15 09:05:07'],
    ['process', '2026-12-15', '2026-12-15 09:05:07'],
    ['process', '2026-12-16', '2026-12-15 09:05:07'],
    ['process', '2026-12-13', '2026-12-13 09:05:07'],
    // A processing day only counts for processing.
    ['stop', '2026-12-13', '2026-12-15 09:05:07'],
  ])('%s with day %j starts at %s', (type, processDate, expected) => {
    expect(initialActionTime(type, processDate, now)).toBe(expected)
  })
})

describe('the first day the picker offers', () => {
  const orders = [{ id: 1, startTime: '2026-12-14 16:00:00' }]
  const listed = [{ id: 2, startTime: '2026-12-12 10:30:00' }, { id: 3 }, { id: 4, startTime: 'x' }]

  it('submit: from the admission day, the admission day itself included', () => {
    const first = actionFirstDay('submit', {
      admissionTime: '2026-12-13 08:30:00',
      orders,
      allOrders: listed,
    })
    expect(isDayBefore(day('2026-12-12 23:59'), first)).toBe(true)
    expect(isDayBefore(day('2026-12-13'), first)).toBe(false)
    expect(isDayBefore(day('2026-12-20'), first)).toBe(false)
  })

  it.each<OrderActionType>(['stop', 'check', 'reject'])(
    '%s: from the earliest start among chosen and listed orders',
    (type) => {
      const first = actionFirstDay(type, { admissionTime: '2026-12-01', orders, allOrders: listed })
      expect(first).toEqual(day('2026-12-12'))
      expect(isDayBefore(day('2026-12-11 12:00'), first)).toBe(true)
      expect(isDayBefore(day('2026-12-12 00:00'), first)).toBe(false)
    },
  )

  it('process offers every day, and so does a submit without an admission time', () => {
    expect(actionFirstDay('process', { admissionTime: '2026-12-13', orders })).toBeNull()
    expect(actionFirstDay('submit', {})).toBeNull()
    expect(actionFirstDay('stop', { orders: [{ id: 1 }] })).toBeNull()
    expect(isDayBefore(day('1999-01-01'), null)).toBe(false)
  })
})

describe('what the dialog hands over', () => {
  const staff = [
    { value: '31', label: '刘主治' },
    { value: '41', label: '周护士' },
  ]
  const base = {
    config: actionConfig('submit'),
    all: false,
    orders: [{ id: 7, executeId: 70 }],
    allOrders: [
      { id: 7, executeId: 70 },
      { id: 8, executeId: 80 },
    ],
    time: '2026-12-15 09:00:00',
    staffId: '31',
    staff,
    remark: '',
  }

  it('warns in order: staff, reason, orders', () => {
    expect(buildActionPayload({ ...base, type: 'submit', staffId: '' })).toEqual({
      warning: '请选择提交医生',
    })
    const reject = { ...base, type: 'reject' as const, config: actionConfig('reject') }
    expect(buildActionPayload({ ...reject, remark: '  ', orders: [] })).toEqual({ warning: '请输入驳回原因' })
    expect(buildActionPayload({ ...base, type: 'submit', orders: [] })).toEqual({
      warning: '没有待提交的医嘱',
    })
    expect(
      buildActionPayload({ ...base, type: 'stop', config: actionConfig('stop'), all: true, allOrders: [] }),
    ).toEqual({
      warning: '没有需要停止的医嘱',
    })
  })

  it('sends order ids, execution ids for processing, every listed row for "all"', () => {
    expect(buildActionPayload({ ...base, type: 'submit' })).toEqual({
      payload: {
        orderIds: [7],
        submitTime: '2026-12-15 09:00:00',
        doctorId: '31',
        doctorName: '刘主治',
        remark: '',
        all: false,
      },
    })
    const processed = buildActionPayload({
      ...base,
      type: 'process',
      config: actionConfig('process'),
      staffId: '41',
    })
    expect(processed).toMatchObject({ payload: { orderIds: [70], doctorId: '41', doctorName: '周护士' } })
    expect(
      buildActionPayload({ ...base, type: 'stop', config: actionConfig('stop'), all: true }),
    ).toMatchObject({
      payload: { orderIds: [7, 8], all: true },
    })
    const reject = buildActionPayload({
      ...base,
      type: 'reject',
      config: actionConfig('reject'),
      remark: ' 剂量不对 ',
    })
    expect(reject).toMatchObject({ payload: { remark: '剂量不对' } })
  })
})

describe('the reject reason check', () => {
  it.each([
    [{ reason: ' ', auditorId: '31' }, { warning: '请输入驳回原因' }],
    [{ reason: '过期', auditorId: '' }, { warning: '请选择审核人' }],
    [
      { reason: '过期', auditorId: '', hideAuditor: true },
      { reason: '过期', auditorId: '' },
    ],
    [
      { reason: ' 过期 ', auditorId: '', defaultAuditorId: '9' },
      { reason: '过期', auditorId: '9' },
    ],
    [
      { reason: '过期', auditorId: '31', defaultAuditorId: '9' },
      { reason: '过期', auditorId: '31' },
    ],
  ])('%j gives %j', (input, expected) => {
    expect(checkRejectReason(input)).toEqual(expected)
  })
})

describe('parseLocalDateTime', () => {
  it('reads local date times and refuses what is not a calendar day', () => {
    expect(parseLocalDateTime('2026-12-15 08:30:05')).toEqual(new Date(2026, 11, 15, 8, 30, 5))
    expect(parseLocalDateTime('2026-02-30')).toBeNull()
    expect(parseLocalDateTime('')).toBeNull()
    expect(parseLocalDateTime(5)).toBeNull()
  })
})
