import { beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ pageDoctorOrderList: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)

import { useOrderList } from './useOrderList'
import { minuteText, orderListQuery, totalText, type BatchFilter } from '@/orders/utils/batchOrders'
import type { OrderRow } from '@/orders/types'

const patient = { id: 7, inpatientNo: 'ZY007' }
const filter = (over: Partial<BatchFilter> = {}): BatchFilter => ({
  orderMode: 0,
  orderType: '',
  approach: '',
  status: '',
  executeStatus: 4,
  orderName: '',
  ...over,
})

beforeEach(() => vi.clearAllMocks())

describe('the order list request', () => {
  it('leaves out mode 0, an empty status and an empty name', () => {
    expect(orderListQuery(patient, filter())).toEqual({
      patientId: 7,
      inpatientNo: 'ZY007',
      orderType: '',
      approach: '',
      executeStatus: 4,
      pageSize: 1000,
    })
    expect(
      orderListQuery(patient, filter({ orderMode: 2, orderType: 3, status: 7, orderName: ' 注射 ' })),
    ).toMatchObject({ orderMode: 2, orderType: 3, status: 7, orderName: '注射' })
  })
})

describe('the rows', () => {
  it('are the answer normalised, with their executions and issuing department', async () => {
    api.pageDoctorOrderList.mockResolvedValue({
      code: 200,
      result: {
        records: [{ id: 3, executeId: 30, orderName: '肌肉注射', orderType: 3, issueDeptName: '内科' }],
      },
    })
    const list = useOrderList(patient, filter())
    expect(await list.load()).toBe(true)
    expect(list.rows.value).toMatchObject([
      { id: 3, executeId: 30, orderName: '肌肉注射', orderType: '服务', issueDeptName: '内科' },
    ])
  })

  it.each([
    [
      'an empty answer',
      () => api.pageDoctorOrderList.mockResolvedValue({ code: 200, result: [] }),
      '暂无医嘱',
    ],
    [
      'a refusal',
      () => api.pageDoctorOrderList.mockResolvedValue({ code: 500, message: 'x' }),
      '获取医嘱列表失败',
    ],
    ['a failure', () => api.pageDoctorOrderList.mockRejectedValue(new Error('offline')), '获取医嘱列表失败'],
  ])('%s shows no rows at all', async (_, answer, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    answer()
    const list = useOrderList(patient, filter())
    await list.load()
    expect(list.rows.value).toEqual([])
    expect(list.emptyText.value).toBe(text)
  })
})

describe('cell texts', () => {
  it.each([
    ['2026-12-15T08:30:00', '2026-12-15 08:30'],
    ['2026-12-15 08:30:59', '2026-12-15 08:30'],
    ['', '-'],
    [undefined, '-'],
  ])('time %s', (value, text) => expect(minuteText(value)).toBe(text))

  it('the total is the count, a blank and the unit; "-" without a count', () => {
    expect(totalText({ count: 2, countUnit: '次' } as OrderRow)).toBe('2 次')
    expect(totalText({ countUnit: '次' } as OrderRow)).toBe('-')
  })
})
