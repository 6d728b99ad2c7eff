import { beforeEach, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({ getNursingBeds: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)

import { useFreeBeds } from './useFreeBeds'

const bed = (id: number, bedNo: string) => ({ bedId: id, bedNo, roomNo: '101', building: 'A', floor: '1' })
const ok = (list: unknown[]) => ({ code: 200, message: '', result: { list, total: 30 } })

beforeEach(() => {
  vi.clearAllMocks()
  api.getNursingBeds.mockResolvedValue(ok([bed(1, '01'), bed(2, '02')]))
})

it('the assignment pages the ward with the department on every bed, keeps the choice and clears the ward on 重置', async () => {
  const beds = useFreeBeds({ pageSize: 10, shape: (b) => ({ ...b, deptId: '5' }) })
  beds.query.wardId = '3'
  await beds.search()
  expect(api.getNursingBeds).toHaveBeenLastCalledWith({ pageNum: 1, pageSize: 10, wardId: 3 })
  expect(beds.rows.value.map((b) => [b.bedNo, b.deptId])).toEqual([
    ['01', '5'],
    ['02', '5'],
  ])
  beds.toggle(beds.rows.value[1])
  await beds.handleCurrentChange(2)
  expect(api.getNursingBeds).toHaveBeenLastCalledWith({ pageNum: 2, pageSize: 10, wardId: 3 })
  expect(beds.chosen.value?.bedNo).toBe('02')
  beds.query.bedNo = '0'
  await beds.reset(true)
  expect(api.getNursingBeds).toHaveBeenLastCalledWith({ pageNum: 1, pageSize: 10 })
})

it('the change asks the whole list, leaves out the own bed and drops the choice at each search', async () => {
  const beds = useFreeBeds({ shape: (b) => (b.bedNo === '01' ? null : b), dropChoice: true })
  beds.query.wardId = '3'
  beds.query.bedNo = '0'
  await beds.search()
  expect(api.getNursingBeds).toHaveBeenLastCalledWith({ wardId: 3, bedNo: '0' })
  expect(beds.rows.value.map((b) => b.bedNo)).toEqual(['02'])
  beds.toggle(beds.rows.value[0])
  expect(beds.isChosen(beds.rows.value[0])).toBe(true)
  await beds.reset(false)
  expect(api.getNursingBeds).toHaveBeenLastCalledWith({ wardId: 3 })
  expect(beds.chosen.value).toBeNull()
})
