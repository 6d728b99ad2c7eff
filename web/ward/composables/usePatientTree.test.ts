import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({
  pageDoctorStation: vi.fn(),
  pageNursingStation: vi.fn(),
  getWardsByDept: vi.fn(),
  getDepartmentList: vi.fn(),
  getWardList: vi.fn(),
  getPharmacyList: vi.fn(),
}))
const http = vi.hoisted(() => ({ request: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)
vi.mock('@/shell/api/lookup', () => api)
vi.mock('@/inpatient/api/ward', () => api)
vi.mock('@/pharmacy/api/pharmacy', () => api)
// The pharmacy-station call is the real wrapper over a stubbed client.
vi.mock('@/shell/api/client', () => http)

import { nextTick } from 'vue'
import { usePatientTree, type PatientTreeSetup } from './usePatientTree'
import { patientKey, type PatientNode, type TreeMode, type TreeTab } from '@/ward/utils/patientTree'

const ok = (result: unknown) => ({ code: 200, message: '', result })
const stays = (...ids: number[]) => ids.map((id) => ({ id, patientName: `P${id}`, wardName: `W${id % 2}` }))
const key = (id: number) => patientKey({ id })

type Event = [string, unknown]
function tree(over: Partial<PatientTreeSetup> & { mode?: TreeMode } = {}) {
  const events: Event[] = []
  const tabs: TreeTab[] = [
    { value: 1, label: '在院' },
    { value: 2, label: '出院' },
  ]
  const state = usePatientTree({
    mode: over.mode ?? 'nursing',
    tabs: over.tabs ?? tabs,
    customTabs: over.customTabs ?? false,
    showBatchSelect: over.showBatchSelect ?? true,
    batchStatuses: over.batchStatuses ?? [],
    showPharmacy: over.showPharmacy ?? true,
    events: {
      select: (p) => events.push(['select', p?.id ?? null]),
      batchChange: (list) => events.push(['batch', list.map((p) => p.id)]),
      tabChange: (t) => events.push(['tab', t]),
      reset: () => events.push(['reset', null]),
    },
  })
  return { state, events }
}
const settle = async () => {
  for (let i = 0; i < 5; i++) await nextTick()
}

beforeEach(() => {
  vi.clearAllMocks()
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date('2026-12-15T10:00:00'))
  api.getDepartmentList.mockResolvedValue(ok([]))
  api.getWardList.mockResolvedValue(ok([]))
  api.getPharmacyList.mockImplementation(({ category }: { category: number }) =>
    Promise.resolve(ok([{ id: category * 10, pharmacyName: `药房${category}` }])),
  )
  api.pageNursingStation.mockResolvedValue(ok({ list: stays(1, 2, 3), total: 3 }))
})
afterEach(() => vi.useRealTimers())

describe('selection and ticks', () => {
  it('after a load the first patient is current and ticked; the ticks are told once per pass', async () => {
    const { state, events } = tree()
    await state.start()
    await settle()
    expect(events).toEqual([
      ['select', 1],
      ['batch', [1]],
    ])
    expect(state.groups.value.map((g) => g.wardName)).toEqual(['W1', 'W0'])

    events.length = 0
    // A ward ticks its patients one by one; the caller hears the set once.
    state.setTicks([key(1), key(3)])
    state.setTicks([key(1), key(3), key(2)])
    await settle()
    expect(events).toEqual([['batch', [1, 2, 3]]])
  })

  it('unticking the current patient makes the first ticked current; none ticked clears it', async () => {
    const { state, events } = tree()
    await state.start()
    state.setTicks([key(1), key(2), key(3)])
    await settle()
    events.length = 0
    state.setTicks([key(2), key(3)])
    await settle()
    expect(events).toEqual([
      ['batch', [2, 3]],
      ['select', 2],
    ])
    expect(state.current.value?.id).toBe(2)
    state.setTicks([])
    await settle()
    expect(state.current.value).toBeNull()
    expect(events.at(-1)).toEqual(['select', null])
  })

  it('a tab outside batchStatuses ticks nothing; a click still makes a patient current', async () => {
    const { state, events } = tree({ batchStatuses: [1] })
    await state.start()
    await settle()
    events.length = 0
    await state.changeTab(2)
    await settle()
    expect(state.batchOn.value).toBe(false)
    expect(events).toEqual([
      ['select', null],
      ['batch', []],
      ['tab', 2],
      ['select', 1],
    ])
    state.clickPatient(state.patients.value[2])
    expect(state.current.value?.id).toBe(3)
  })

  it('custom tabs decide batch selection by their own flag', async () => {
    const tabs = [
      { value: 1, label: '待审核', batchable: false },
      { value: 2, label: '待调配', batchable: true },
    ]
    const { state } = tree({ tabs, customTabs: true })
    expect(state.batchOn.value).toBe(false)
    state.filter.tab = 2
    expect(state.batchOn.value).toBe(true)
  })

  it('an empty tree reports none', async () => {
    api.pageNursingStation.mockResolvedValue(ok({ list: [], total: 0 }))
    const { state, events } = tree()
    await state.start()
    await settle()
    expect(events).toEqual([
      ['select', null],
      ['batch', []],
    ])
  })
})

describe('loads', () => {
  it('a refused answer keeps the tree; a failed request empties it', async () => {
    const { state } = tree()
    await state.start()
    api.pageNursingStation.mockResolvedValueOnce({ code: 500, message: '错误' })
    await state.getPatientList()
    expect(state.patients.value).toHaveLength(3)
    api.pageNursingStation.mockRejectedValueOnce(new Error('offline'))
    await state.getPatientList()
    expect(state.patients.value).toEqual([])
  })

  it('starts on the first pharmacy of category 1, then 2, and sends it with the day', async () => {
    const { state } = tree()
    await state.start()
    expect(state.pharmacies.value.map((p) => p.label)).toEqual(['药房1', '药房2'])
    expect(api.pageNursingStation.mock.calls[0][0]).toMatchObject({ pharmacyId: 10, date: '2026-12-15' })
    expect(state.pharmacyId.value).toBe(10)
    expect(state.executeDate.value).toBe('2026-12-15')
  })

  it('opens on the inpatient pharmacy where the institution has one', async () => {
    api.getPharmacyList.mockImplementation(({ category }: { category: number }) =>
      Promise.resolve(
        ok(
          category === 1
            ? [
                { id: 10, pharmacyName: '门诊药房' },
                { id: 11, pharmacyName: '住院药房' },
              ]
            : [],
        ),
      ),
    )
    const { state } = tree()
    await state.start()
    expect(state.pharmacyId.value).toBe(11)
  })

  it('a department clears the wards and offers its own before the patients reload', async () => {
    api.getWardsByDept.mockResolvedValue(ok([{ id: 4, name: '四病区' }]))
    const { state } = tree()
    await state.start()
    state.filter.wardIds = ['1', '2']
    state.filter.deptId = '3'
    await state.changeDept()
    expect(state.wards.value).toEqual([{ value: '4', label: '四病区' }])
    expect(api.pageNursingStation.mock.calls.at(-1)![0]).toMatchObject({ deptId: 3 })
    expect('wardId' in api.pageNursingStation.mock.calls.at(-1)![0]).toBe(false)
  })

  it('reset clears the filters, returns to the first tab and today, and tells the caller', async () => {
    const { state, events } = tree()
    await state.start()
    Object.assign(state.filter, { detail: '张', deptId: '3', wardIds: ['1'], pharmacyId: '20', tab: 2 })
    void state.toggleDate(true)
    state.filter.day = '2026-12-13'
    await settle()
    events.length = 0
    await state.reset()
    await settle()
    expect(state.filter).toMatchObject({ detail: '', deptId: '', wardIds: [], pharmacyId: '10', tab: 1 })
    expect(state.filter.day).toBe('2026-12-15')
    expect(state.dateEnabled.value).toBe(false)
    expect(events.slice(0, 4)).toEqual([
      ['reset', null],
      ['select', null],
      ['batch', []],
      ['tab', 1],
    ])
  })
})

describe('pharmacy mode', () => {
  it('asks the pharmacy-station tree and groups a child without wardName under its ward', async () => {
    http.request.mockResolvedValue(
      ok([
        { wardName: '一病区', children: [{ id: 5, patientName: '甲', inpatientNo: 'Z5' }] },
        { wardName: '二病区', children: [{ id: 6, wardName: '' }] },
      ]),
    )
    const tabs = [
      { value: 1, label: '待审核', batchable: false },
      { value: 2, label: '待调配', batchable: true },
    ]
    const { state, events } = tree({ mode: 'pharmacy', tabs, customTabs: true })
    state.filter.tab = 2
    await state.start()
    await settle()
    const call = http.request.mock.calls[0][0]
    expect(call).toMatchObject({
      url: '/inpatient-api/v1/inpatient/pharmacyStation/treePharmacyStation',
      method: 'post',
      data: { pharmacyId: 10, isWaitAudit: false, executeStatus: 101, executeDate: '2026-12-15' },
    })
    expect(state.groups.value.map((g) => [g.wardName, g.children.map((p: PatientNode) => p.id)])).toEqual([
      ['一病区', [5]],
      ['二病区', [6]],
    ])
    expect(events).toEqual([
      ['select', 5],
      ['batch', [5]],
    ])
  })
})
