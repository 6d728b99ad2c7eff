import { afterEach, describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'

const api = vi.hoisted(() => ({ pageExecutionOrderList: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)

import { normalizeOrderList } from '@/orders/utils/orderRows'
import {
  creatorText,
  filterRecordRows,
  recordHeader,
  recordTime,
  toExecutionRecordRows,
  useExecutionRecord,
} from './useExecutionRecord'

afterEach(() => {
  vi.clearAllMocks()
  vi.restoreAllMocks()
})

const order = (fields: Record<string, unknown> = {}) =>
  normalizeOrderList([
    {
      id: 5,
      orderName: '头孢',
      spec: '0.5g',
      orderType: 1,
      orderMode: 1,
      status: 5,
      startTime: '2024-03-01 08:30:00',
      createDoctor: '王医生',
      submitDoctor: '李医生',
      verifyNurse: '赵护士',
      verifyTime: '2024-03-01 09:00:00',
      totalQuantity: '3支',
      price: '2.50',
      ...fields,
    },
  ])[0]

// A row of the answer: the order's own members with one execution's.
let nextExecution = 100
const execution = (fields: Record<string, unknown>) => ({ id: 5, executeId: ++nextExecution, ...fields })

describe('record rows from the executions', () => {
  it('maps what each execution carries and shows the order its own fields', () => {
    const [row] = toExecutionRecordRows(
      [
        execution({
          executeId: 81,
          executeDate: '2024-03-02',
          executeTime: '2024-03-02 08:05:11',
          processTime: '2024-03-02 08:05:11',
          processor: '钱护士',
          checker: '赵护士',
          quantity: '2支',
          unitPrice: 2.5,
          amount: '5',
          dispenser: '张药师',
          issueTime: '2024-03-02 10:12:40',
          department: '住院药房/张药师',
        }),
      ],
      order(),
    )
    expect(row).toMatchObject({
      issueTime: '2024/03/02 10:12',
      department: '住院药房/张药师',
      dispenser: '张药师',
      executeId: '81',
      startTime: '2024/03/01 08:30',
      reviewer: '赵护士',
      reviewTime: '2024/03/01 09:00',
      processTime: '2024/03/02 08:05',
      executeTime: '2024/03/02',
      checker: '钱护士',
      quantity: '2支',
      unitPrice: '2.50',
      amount: '5.00',
      returnTime: '',
      endTime: '',
      orderModeNum: 1,
    })
  })

  it('an execution without a fee line shows no price; only the last row of a stopped order ends', () => {
    const rows = toExecutionRecordRows(
      [
        execution({ executeDate: '2024-03-02', quantity: 1, unitPrice: null, amount: null }),
        execution({ executeDate: '2024-03-03', stopDoctor: '王医生', stopTime: '2024-03-04 08:00:00' }),
      ],
      order({ status: 7, stopTime: '2024-03-04 08:00:00' }),
    )
    expect(rows.map((r) => [r.quantity, r.unitPrice, r.amount, r.endTime, r.stopDoctor])).toEqual([
      ['1支', '', '', '', ''],
      ['', '', '', '2024/03/04 08:00', '王医生'],
    ])
  })

  it.each([
    ['2024-03-02 07:04:59', '2024/03/02 07:04'],
    ['2024/3/2 7:04', '2024/03/02 07:04'],
    ['2024-03-02', '2024/03/02'],
    ['昨天', '昨天'],
    [null, ''],
  ])('writes the time %j as %j', (value, shown) => {
    expect(recordTime(value)).toBe(shown)
  })
})

describe('filtering and the header', () => {
  const rows = toExecutionRecordRows(
    ['2024-03-01', '2024-03-02', '2024-03-03'].map((d) => execution({ executeDate: d })),
    order(),
  )

  it('keeps the chosen mode and the days of the range, both ends included', () => {
    expect(filterRecordRows(rows, '0', null)).toHaveLength(3)
    expect(filterRecordRows(rows, '2', null)).toHaveLength(0)
    expect(filterRecordRows(rows, '1', ['2024-03-02', '2024-03-03'])).toHaveLength(2)
    expect(filterRecordRows(rows, '0', ['2024-03-03', '2024-03-03'])).toHaveLength(1)
  })

  it('sums the booked amounts, counts the processed days and shows "-" where nothing is known', () => {
    const booked = toExecutionRecordRows(
      [
        execution({ executeDate: '2024-03-01', executeStatus: 103, amount: '2.5' }),
        execution({ executeDate: '2024-03-02', executeStatus: 105, amount: 0.1 }),
        execution({ executeDate: '2024-03-03', executeStatus: 100 }),
      ],
      order(),
    )
    expect(recordHeader(order(), booked)).toEqual({
      name: '头孢【0.5g】',
      usage: '-',
      days: '2',
      total: '3支',
      amount: '￥2.60',
      diagnosis: '-',
    })
    const bare = recordHeader(order({ totalQuantity: '' }), [], { diagnosis: '肺炎' })
    expect(bare).toMatchObject({ days: '-', total: '-', amount: '-', diagnosis: '肺炎' })
  })

  it('names the creator alone before submission', () => {
    expect(creatorText(rows[0], 0)).toBe('王医生')
    expect(creatorText(rows[0], 1)).toBe('王医生/李医生')
  })
})

describe('loading the record', () => {
  it("asks for the order's executions and keeps only that order's rows", async () => {
    api.pageExecutionOrderList.mockResolvedValueOnce({
      code: 200,
      result: { list: [execution({ executeId: 1 }), { id: 6, executeId: 2 }, { id: 5 }], total: 3 },
    })
    const record = useExecutionRecord(order, () => ({ id: 12 }))
    await record.load()
    expect(api.pageExecutionOrderList).toHaveBeenCalledWith({
      admissionId: 12,
      orderId: 5,
      pageNum: 1,
      pageSize: 1000,
    })
    expect(record.all.value.map((r) => r.executeId)).toEqual(['1'])
  })

  it('pages by 10 with numbers running on, and a filter change returns to page 1', async () => {
    const list = Array.from({ length: 23 }, (_, i) =>
      execution({ executeId: i + 1, executeDate: `2024-03-${String(i + 1).padStart(2, '0')}` }),
    )
    api.pageExecutionOrderList.mockResolvedValueOnce({ code: 200, result: list })
    const record = useExecutionRecord(order, () => ({ id: 12 }))
    await record.load()
    record.page.value = 3
    expect(record.pageRows.value.map((r) => r.executeId)).toEqual(['21', '22', '23'])
    expect(record.rowNumber(0)).toBe(21)
    record.range.value = ['2024-03-01', '2024-03-05']
    await Promise.resolve()
    expect(record.page.value).toBe(1)
    expect(record.pageRows.value).toHaveLength(5)
  })

  it('an answer for the order shown before is dropped; failures are reported', async () => {
    let current = order()
    let answer!: (v: unknown) => void
    api.pageExecutionOrderList
      .mockReturnValueOnce(new Promise((r) => (answer = r)))
      .mockResolvedValueOnce({ code: 200, result: [] })
    const record = useExecutionRecord(
      () => current,
      () => ({ id: 12 }),
    )
    const first = record.load()
    current = order({ id: 6 })
    await record.load()
    answer({ code: 200, result: [execution({})] })
    await first
    expect(record.all.value).toEqual([])
    const error = vi.spyOn(ElMessage, 'error')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    api.pageExecutionOrderList.mockResolvedValueOnce({ code: 500, message: '无权查看' })
    await record.load()
    expect(error).toHaveBeenLastCalledWith('无权查看')
    api.pageExecutionOrderList.mockRejectedValueOnce(new Error('x'))
    await record.load()
    expect(error).toHaveBeenLastCalledWith('获取执行记录失败，请重试')
  })
})
