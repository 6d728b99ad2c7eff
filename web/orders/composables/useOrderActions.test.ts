import { describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'

const api = vi.hoisted(() => ({
  createDoctorOrder: vi.fn(),
  createNursingOrder: vi.fn(),
  stopOrders: vi.fn(),
  submitDoctorOrders: vi.fn(),
  submitNursingOrders: vi.fn(),
  submitAllDoctorOrders: vi.fn(),
  submitAllNursingOrders: vi.fn(),
  deleteDoctorOrder: vi.fn(),
  deleteNursingOrder: vi.fn(),
  voidDoctorOrder: vi.fn(),
  voidNursingOrder: vi.fn(),
  updateProcessTime: vi.fn(),
}))
vi.mock('@/orders/api/clinical', () => api)

import { normalizeOrderList } from '@/orders/utils/orderRows'
import { startingFilter } from './useOrderPanel'
import { actionQuestion, processTimeLimits, statusAction, useOrderActions } from './useOrderActions'
import type { OrderRow } from '@/orders/types'

function host(rows: OrderRow[] = [], isNurse = false) {
  return {
    isNurse: () => isNurse,
    detail: () => ({ id: 8, admissionId: 8, patientId: 3, inpatientNo: 'ZY8' }),
    rows: () => rows,
    filter: () => startingFilter('1'),
    pharmacyId: () => '2',
    clearSelection: vi.fn(),
    reload: vi.fn(),
    reloadToBottom: vi.fn(),
  }
}

describe('free-text orders', () => {
  it('blanks only are not sent; a text goes to the user station as one 医嘱 row', async () => {
    const h = host()
    const actions = useOrderActions(h)
    expect(await actions.createFreeText('  \u3000 ')).toBe(false)
    expect(api.createDoctorOrder).not.toHaveBeenCalled()
    api.createDoctorOrder.mockResolvedValueOnce({ code: 200 })
    expect(await actions.createFreeText(' 注意休息 ')).toBe(true)
    expect(api.createDoctorOrder).toHaveBeenCalledWith([
      expect.objectContaining({
        orderName: '注意休息',
        orderType: 4,
        financeType: '医嘱',
        admissionId: 8,
        orderMode: 1,
        orderSubType: 1,
      }),
    ])
    expect(h.reloadToBottom).toHaveBeenCalled()
  })
})

describe('delete and void', () => {
  it.each([
    [0, '删除'],
    [1, '作废'],
    [2, '作废'],
    [3, '删除'],
    [4, '作废'],
    [5, null],
    [7, null],
  ])('status %s offers %s', (status, verb) => {
    expect(statusAction(status)?.verb ?? null).toBe(verb)
  })

  it('asks naming the order, its count and unit; a grouped row is refused first', () => {
    const [row] = normalizeOrderList([
      { id: 1, orderType: 1, status: 1, orderName: '头孢', spec: '0.25g', totalQuantity: '6支' },
    ])
    expect(actionQuestion(row, statusAction(1)!)).toEqual({
      title: '作废医嘱',
      text: '是否确定作废（作废后不可恢复）头孢【0.25g】 ， 6 / 支 本条医嘱吗？',
    })
    const warn = vi.spyOn(ElMessage, 'warning')
    expect(useOrderActions(host()).askRowAction({ ...row, groupNo: 4 })).toBeNull()
    expect(warn).toHaveBeenCalledWith('该条医嘱已分组，请先撤销分组后再操作')
  })
})

describe('stop', () => {
  it.each([
    [{ code: 500, message: '医嘱已停止' }, '停止失败：医嘱已停止'],
    [{ code: 500, message: '' }, '停止失败'],
  ])('a refused stop says 停止失败 first (%j)', async (answer, shown) => {
    const error = vi.spyOn(ElMessage, 'error').mockImplementation(() => ({}) as never)
    api.stopOrders.mockResolvedValueOnce(answer)
    const h = host()
    await useOrderActions(h).stop(
      { orderIds: [1], submitTime: '2024-03-01 10:00:00', doctorId: '4' } as never,
      true,
    )
    expect(error).toHaveBeenCalledWith(shown)
    expect(h.reload).not.toHaveBeenCalled()
    error.mockRestore()
  })
})

describe('the nursing dialog', () => {
  const config = [
    { label: '护理级别', value: '0601', field: 'orderField9', options: ['一级护理', '二级护理'] },
  ]

  it('stops the listed, not yet stopped rows of that category and option, matched on its value', async () => {
    const rows = normalizeOrderList([
      { id: 1, orderType: 4, status: 1, financeType: '0601', orderName: '一级护理' },
      { id: 2, orderType: 4, status: 7, financeType: '0601', orderName: '一级护理' },
      { id: 3, orderType: 4, status: 1, financeType: '0602', orderName: '一级护理' },
    ])
    api.stopOrders.mockResolvedValueOnce({ code: 200 })
    await useOrderActions(host(rows)).stopNursingOrder(
      { field: 'orderField9', label: '护理级别', project: '一级护理' },
      config,
    )
    expect(api.stopOrders).toHaveBeenCalledWith(expect.objectContaining({ orderIds: [1] }))
  })

  it('creates one row per changed category and reports the new nurse level', async () => {
    api.createDoctorOrder.mockResolvedValueOnce({ code: 200 })
    const result = await useOrderActions(host()).createNursingOrders({ orderField9: '二级护理' }, config)
    expect(result).toEqual({ created: true, nurseLevel: '二级护理' })
    expect(api.createDoctorOrder).toHaveBeenLastCalledWith([
      expect.objectContaining({ orderName: '二级护理', financeType: '0601', orderType: 4 }),
    ])
  })
})

describe('the processing time', () => {
  it('refuses days before the start day, and on that day the hours and minutes before the start', () => {
    let chosen = '2026-12-03 09:00:00'
    const limits = processTimeLimits('2026-12-03 08:30:00', () => chosen)
    expect(limits.disabledDate(new Date(2026, 11, 2))).toBe(true)
    expect(limits.disabledDate(new Date(2026, 11, 3))).toBe(false)
    expect(limits.disabledHours()).toEqual([0, 1, 2, 3, 4, 5, 6, 7])
    expect(limits.disabledMinutes(8)).toHaveLength(30)
    expect(limits.disabledMinutes(9)).toEqual([])
    chosen = '2026-12-04 05:00:00'
    expect(limits.disabledHours()).toEqual([])
  })

  it('only a processed row may change; no time chosen keeps the dialog', async () => {
    const actions = useOrderActions(host())
    const [row] = normalizeOrderList([{ id: 5, status: 4 }])
    expect(actions.canChangeProcessTime(row)).toBe(false)
    expect(await actions.saveProcessTime(row, '')).toBe(false)
    expect(api.updateProcessTime).not.toHaveBeenCalled()
  })
})
