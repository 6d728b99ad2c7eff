import { describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ groupOrders: vi.fn(), ungroupOrder: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)

import { normalizeOrderList } from '@/orders/utils/orderRows'
import type { MedicalOrder } from '@/orders/types'
import {
  GROUP_MESSAGES,
  groupButtonText,
  groupRefusal,
  isGroupButtonDisabled,
  inListOrder,
  ungroupPlan,
  useOrderGrouping,
} from './useOrderGrouping'

const drug = (
  id: number,
  usage: Record<string, unknown>,
  extra: Partial<MedicalOrder> = {},
): MedicalOrder => ({
  id,
  orderType: 1,
  orderMode: 1,
  status: 0,
  orderName: `药${id}`,
  administration: JSON.stringify({ approach: '静滴(ivgtt)', frequency: '1次/日(qd)', ...usage }),
  ...extra,
})

const list = normalizeOrderList([
  drug(1, { ivgtt: '20滴/分' }),
  drug(2, { ivgtt: '30滴/分' }),
  drug(3, { ivgtt: '40滴/分' }),
  drug(4, { approach: '口服', frequency: '2次/日(bid)', ivgtt: '' }),
  { id: 5, orderType: 3, orderMode: 1, status: 0, orderName: '换药' },
  drug(6, { ivgtt: '20滴/分' }, { status: 1 }),
  drug(7, { ivgtt: '20滴/分' }),
  drug(8, { ivgtt: '20滴/分' }),
])
const at = (...positions: number[]) => positions.map((p) => list[p - 1])

describe('the grouping checks', () => {
  it.each([
    [
      'three adjacent rows differing only in drip speed',
      at(1, 2, 3),
      '所选分组项目【滴速】不一致，无法进行分组，请检查修改后重试！',
    ],
    ['rows 1 and 3, a row apart', at(1, 3), GROUP_MESSAGES.notAdjacent],
    ['a single row', at(1), GROUP_MESSAGES.notAdjacent],
    [
      'approach, frequency and drip speed all differing, named in that order',
      at(3, 4),
      '所选分组项目【途径】、【频次】、【滴速】不一致，无法进行分组，请检查修改后重试！',
    ],
    ['a drug beside a service', at(4, 5), GROUP_MESSAGES.typeDiffers],
    ['a submitted row among them, before any other check', at(5, 6), GROUP_MESSAGES.notWaiting],
    ['two matching adjacent rows, selected out of order', at(8, 7), null],
  ])('%s', (_, selected, message) => {
    expect(groupRefusal(selected, list)).toBe(message)
  })

  it('the button: one row cannot group, any grouped row turns it into 撤组', () => {
    expect(isGroupButtonDisabled(at(1))).toBe(true)
    expect(isGroupButtonDisabled(at(1, 2))).toBe(false)
    const grouped = { ...list[0], groupNo: 7 }
    expect(groupButtonText([grouped])).toBe('撤组')
    expect(isGroupButtonDisabled([grouped])).toBe(false)
    expect(isGroupButtonDisabled([])).toBe(true)
  })
})

describe('ungrouping', () => {
  const grouped = normalizeOrderList([
    drug(11, {}, { groupNo: 9 }),
    drug(12, {}, { groupNo: 9, status: 1 }),
    drug(13, {}, { groupNo: 10 }),
    drug(14, {}, { groupNo: 10 }),
  ])

  it('a group whose second row is submitted stays, even with only its first row selected', () => {
    expect(ungroupPlan([grouped[0]], grouped)).toEqual({ refusal: GROUP_MESSAGES.submittedGroup })
  })

  it('one call per group with its selected row first in the list; nothing selected is refused', () => {
    // ticked 14 before 13: the list's order decides
    expect(ungroupPlan([grouped[3], grouped[2]], grouped)).toEqual({ orderIds: [13] })
    expect(ungroupPlan([], grouped)).toEqual({ refusal: GROUP_MESSAGES.noneToUngroup })
  })

  it('the first refused call ends the run with its message', async () => {
    const rows = normalizeOrderList([drug(21, {}, { groupNo: 1 }), drug(22, {}, { groupNo: 2 })])
    const tell = vi.fn()
    const reload = vi.fn()
    api.ungroupOrder.mockResolvedValueOnce({ code: 500, message: '分组已变更' })
    const g = useOrderGrouping({
      rows: () => rows,
      selected: () => rows,
      tell,
      clearSelection: vi.fn(),
      reload,
    })
    await g.handleGroupOrUngroup()
    expect(api.ungroupOrder).toHaveBeenCalledTimes(1)
    expect(tell).toHaveBeenCalledWith('分组已变更')
    expect(reload).not.toHaveBeenCalled()
  })

  it('grouping sends the numeric ids and reloads', async () => {
    const tell = vi.fn()
    const reload = vi.fn()
    const pair = normalizeOrderList([drug(31, {}), drug(32, {}), { orderType: 1, status: 0, id: 'x' }])
    api.groupOrders.mockResolvedValueOnce({ code: 200 })
    const g = useOrderGrouping({
      rows: () => pair,
      selected: () => pair.slice(0, 2),
      tell,
      clearSelection: vi.fn(),
      reload,
    })
    await g.handleGroupOrUngroup()
    expect(api.groupOrders).toHaveBeenCalledWith([31, 32])
    expect(tell).not.toHaveBeenCalled()
    expect(reload).toHaveBeenCalled()
  })

  it('sends the ids in the order of the list, not the order they were ticked in', async () => {
    const list = normalizeOrderList([drug(41, {}), drug(42, {}), drug(43, {})])
    api.groupOrders.mockResolvedValueOnce({ code: 200 })
    const g = useOrderGrouping({
      rows: () => list,
      selected: () => [list[2], list[0], list[1]],
      tell: vi.fn(),
      clearSelection: vi.fn(),
      reload: vi.fn(),
    })
    await g.handleGroupOrUngroup()
    expect(api.groupOrders).toHaveBeenCalledWith([41, 42, 43])
    expect(inListOrder([list[1], list[0]], list)).toEqual([list[0], list[1]])
  })
})
