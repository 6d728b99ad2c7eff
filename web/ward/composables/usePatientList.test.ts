import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const api = vi.hoisted(() => ({
  pageDoctorStation: vi.fn(),
  pageNursingStation: vi.fn(),
  getWardsByDept: vi.fn(),
  getDepartmentList: vi.fn(),
  getWardList: vi.fn(),
}))
vi.mock('@/orders/api/clinical', () => api)
vi.mock('@/shell/api/lookup', () => api)
vi.mock('@/inpatient/api/ward', () => api)

import { ref } from 'vue'
import { ElMessage } from 'element-plus'
import { buildPatientQuery, startForm, usePatientList, type PatientRow } from './usePatientList'

const ok = (list: PatientRow[], total = list.length) => ({ code: 200, message: '', result: { list, total } })

/** A request whose answer the test hands over when it likes. */
function held() {
  let answer!: (value: unknown) => void
  const promise = new Promise((resolve) => (answer = resolve))
  return { promise, answer }
}

const stays = (...ids: number[]) => ids.map((id) => ({ id, patientName: `P${id}` }))

function list(over: { settlementMode?: boolean; isDoctor?: boolean } = {}) {
  const selected: (PatientRow | null)[] = []
  const state = usePatientList({
    options: {},
    isDoctor: over.isDoctor ?? false,
    settlementMode: over.settlementMode ?? false,
    onSelect: (row) => selected.push(row),
  })
  return { state, selected }
}

const lastQuery = () => api.pageNursingStation.mock.calls.at(-1)![0] as Record<string, unknown>

beforeEach(() => {
  vi.clearAllMocks()
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date('2026-12-15T10:00:00'))
  api.getDepartmentList.mockResolvedValue({ code: 200, result: [] })
  api.getWardList.mockResolvedValue({ code: 200, result: [] })
  api.pageNursingStation.mockResolvedValue(ok(stays(1, 2, 3)))
})
afterEach(() => vi.useRealTimers())

describe('the list request', () => {
  const state = (over = {}) => ({
    settlementMode: false,
    footerTab: 1,
    dateEnabled: false,
    options: {},
    ...over,
  })

  it('sends ids as numbers, leaves empty ones out, and the day only while the box is ticked', () => {
    const form = { ...startForm(), detail: ' 张 ', deptId: '3', bedStatus: '2', chiefDoctorId: '' }
    expect(buildPatientQuery(form, state(), 1)).toEqual({
      pageNum: 1,
      pageSize: 20,
      detail: '张',
      deptId: 3,
      inpatientStatus: 1,
      bedStatus: 2,
    })
    expect(buildPatientQuery(form, state({ dateEnabled: true }), 2)).toMatchObject({
      pageNum: 2,
      queryDate: '2026-12-15',
    })
  })

  it('settlement mode: each tab its settlement state, bed status on 1 only, payment filters on 2 and 3, the range on 3', () => {
    const form = {
      ...startForm(),
      inpatientStatus: 2,
      bedStatus: '1',
      paymentType: '310',
      settlementStatus: 3,
      dischargeDateRange: ['2026-11-15', '2026-12-15'] as [string, string],
    }
    expect(buildPatientQuery(form, state({ settlementMode: true }), 1)).toEqual({
      pageNum: 1,
      pageSize: 20,
      inpatientStatus: 1,
      settlementStatus: 1,
      bedStatus: 1,
    })
    expect(buildPatientQuery(form, state({ settlementMode: true, footerTab: 2 }), 1)).toEqual({
      pageNum: 1,
      pageSize: 20,
      inpatientStatus: 1,
      settlementStatus: 2,
      paymentType: '310',
    })
    expect(buildPatientQuery(form, state({ settlementMode: true, footerTab: 3 }), 1)).toEqual({
      pageNum: 1,
      pageSize: 20,
      inpatientStatus: 2,
      settlementStatus: 3,
      paymentType: '310',
      dischargeDateStart: '2026-11-15',
      dischargeDateEnd: '2026-12-15',
    })
  })

  it('a page footer field travels with its tab value', () => {
    const options = { customFooterTabs: [{ value: 'a', label: 'A' }], footerTabField: 'reportType' }
    expect(buildPatientQuery(startForm(options), state({ options }), 1)).toMatchObject({ reportType: 'a' })
  })
})

describe('footer tabs', () => {
  it('the discharged tab sends settlementStatus 1 and no bed status, unticks 本人患者; back clears it', async () => {
    const { state } = list({ isDoctor: true })
    api.pageDoctorStation.mockResolvedValue(ok([]))
    sessionStorage.setItem('USER_INFO', JSON.stringify({ userId: 1, userInfo: { id: 9 } }))
    state.form.bedStatus = '2'
    await state.toggleOwnPatients(true)
    expect(api.pageDoctorStation.mock.calls.at(-1)![0]).toMatchObject({ chiefDoctorId: 9, bedStatus: 2 })
    await state.changeFooterTab(2)
    const discharged = api.pageDoctorStation.mock.calls.at(-1)![0]
    expect(discharged).toMatchObject({ inpatientStatus: 2, settlementStatus: 1 })
    expect(discharged).not.toHaveProperty('bedStatus')
    expect(discharged).not.toHaveProperty('chiefDoctorId')
    expect(state.ownPatients.value).toBe(false)
    await state.changeFooterTab(1)
    expect(api.pageDoctorStation.mock.calls.at(-1)![0]).not.toHaveProperty('settlementStatus')
  })

  it('settlement tab 3 starts with the month up to today; tab 1 drops it and the payment filters', async () => {
    const { state } = list({ settlementMode: true })
    state.form.paymentType = '310'
    await state.changeFooterTab(3)
    expect(state.form.dischargeDateRange).toEqual(['2026-11-15', '2026-12-15'])
    expect(lastQuery()).toMatchObject({ dischargeDateStart: '2026-11-15', dischargeDateEnd: '2026-12-15' })
    await state.changeFooterTab(1)
    expect(state.form.dischargeDateRange).toBeNull()
    expect(state.form.paymentType).toBe('')
  })
})

describe('loading', () => {
  it('keeps the chosen patient when a reload still lists it, else chooses the first', async () => {
    const { state, selected } = list()
    await state.start()
    expect(selected).toEqual([stays(1)[0]])
    state.selectPatient(state.rows.value[1])
    await state.handleRefresh()
    expect(state.selectedPatient.value).toEqual({ id: 2, patientName: 'P2' })
    expect(selected).toHaveLength(2)
    api.pageNursingStation.mockResolvedValue(ok(stays(5)))
    await state.changeFilter()
    expect(selected.at(-1)).toEqual({ id: 5, patientName: 'P5' })
    api.pageNursingStation.mockResolvedValue(ok([]))
    await state.changeFilter()
    expect(selected.at(-1)).toBeNull()
  })

  it('a slow answer to an older filter does not replace the rows of the newer one', async () => {
    const { state } = list()
    const older = held()
    api.pageNursingStation.mockReturnValueOnce(older.promise).mockResolvedValueOnce(ok(stays(7)))
    const first = state.changeFilter()
    await state.changeFilter()
    older.answer(ok(stays(1, 2)))
    await first
    expect(state.rows.value.map((r) => r.id)).toEqual([7])
    expect(state.loading.value).toBe(false)
  })

  it('appends the next page on a scroll to the bottom, one append at a time', async () => {
    const box = { scrollTop: 0, clientHeight: 100, scrollHeight: 200 }
    const state = usePatientList({
      options: {},
      isDoctor: false,
      settlementMode: false,
      onSelect: () => undefined,
      scroller: ref(box as unknown as HTMLElement),
    })
    api.pageNursingStation.mockResolvedValueOnce(ok(stays(1, 2), 4))
    await state.fetchList()
    // The rows overflow their box: no top-up.
    expect(api.pageNursingStation).toHaveBeenCalledTimes(1)
    const page2 = held()
    api.pageNursingStation.mockReturnValueOnce(page2.promise)
    box.scrollTop = 60
    state.onScroll()
    state.onScroll()
    expect(api.pageNursingStation).toHaveBeenCalledTimes(2)
    expect(lastQuery()).toMatchObject({ pageNum: 2 })
    expect(state.appending.value).toBe(true)
    page2.answer(ok(stays(3, 4), 4))
    await vi.waitFor(() => expect(state.appending.value).toBe(false))
    expect(state.rows.value.map((r) => r.id)).toEqual([1, 2, 3, 4])
    expect(state.hasMore.value).toBe(false)
  })

  it('shows the server message, else its own, on a failed load', async () => {
    const { state } = list()
    api.pageNursingStation.mockResolvedValueOnce({ code: 500, message: '' })
    const error = vi.spyOn(ElMessage, 'error')
    await state.fetchList()
    expect(error).toHaveBeenCalledWith('加载患者列表失败')
    api.pageNursingStation.mockResolvedValueOnce({ code: 500, message: '无权查看' })
    await state.fetchList()
    expect(error).toHaveBeenLastCalledWith('无权查看')
  })
})
