import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  getDispense: vi.fn(),
  getDispenseRecordList: vi.fn(),
  getMedicalRecordInfo: vi.fn(),
  getChargeTraceCodeList: vi.fn(),
  error: vi.fn(),
}))
vi.mock('@/pharmacy/api/dispense', () => api)
vi.mock('@/front-desk/api/charge', () => ({ getChargeTraceCodeList: api.getChargeTraceCodeList }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error, warning: vi.fn(), success: vi.fn(), info: vi.fn() },
}))

import { useDispensing } from './useDispensing'
import type { DispenseRecord } from '@/pharmacy/dispensing/types'

const ok = <T>(result: T) => ({ code: 200, message: '', result })
const ROW: DispenseRecord = {
  id: 7,
  registrationId: '0',
  patientName: '林小满',
  genderName: '女',
  gender: 2,
  age: '35',
  mobile: '13800000000',
}
const DETAIL = {
  id: 7,
  auditStatus: '0',
  deployStatus: 1,
  dispenseStatus: '1',
  dispenseGroupList: [
    {
      type: 1,
      typeName: '西药处方',
      dispenseProjectList: [
        { id: 71, status: 1, sourceId: 501 },
        { id: 72, status: 3 },
      ],
    },
    { type: 3, typeName: '中药处方', dispenseProjectList: [{ id: 73, status: '1' }] },
  ],
}

beforeEach(() => {
  vi.clearAllMocks()
  api.getDispense.mockResolvedValue(ok(DETAIL))
  api.getDispenseRecordList.mockResolvedValue(ok([{ id: 1, title: '审核' }]))
  api.getMedicalRecordInfo.mockResolvedValue(ok({ patientName: '林小满', doctorName: '王医生' }))
})

describe('choosing a record', () => {
  it('reads the detail, ticks the lines to dispense and shows the row without asking for the visit', async () => {
    const page = useDispensing()
    page.choose(ROW)
    await flushPromises()
    expect(api.getMedicalRecordInfo).not.toHaveBeenCalled()
    expect(page.header.value).toMatchObject({ patientName: '林小满', mobile: '13800000000' })
    expect(page.detail).toMatchObject({
      auditStatus: 0,
      deployStatus: 1,
      dispenseStatus: 1,
      doctorAdvice: '',
    })
    expect(page.ticked.value).toEqual([71, 73])
    expect(page.summary.value).toBe('西药处方(2种)    中药处方(1种)')
    expect(page.log.value).toHaveLength(1)
  })

  it('overlays the visit record on the row when the record has a registration', async () => {
    const page = useDispensing()
    page.choose({ ...ROW, registrationId: 12 })
    await flushPromises()
    expect(api.getMedicalRecordInfo).toHaveBeenCalledWith({ registrationId: 12 })
    expect(page.header.value).toMatchObject({ genderName: '女', doctorName: '王医生', age: '35' })
  })

  it('keeps the other parts working when one load fails', async () => {
    api.getDispense.mockRejectedValue(new Error('down'))
    api.getMedicalRecordInfo.mockResolvedValue({ code: 500, message: '' })
    const page = useDispensing()
    page.choose({ ...ROW, registrationId: 12 })
    await flushPromises()
    expect(api.error.mock.calls.map((c) => String(c[0]))).toEqual(
      expect.arrayContaining(['请求失败', '获取发药详情失败，请稍后重试']),
    )
    expect(page.detail.groups).toEqual([{}])
    expect(page.log.value).toHaveLength(1)
  })

  it('drops the answer of a record chosen before the current one', async () => {
    let late: (v: unknown) => void = () => undefined
    api.getDispense.mockReturnValueOnce(new Promise((r) => (late = r)))
    const page = useDispensing()
    page.choose(ROW)
    page.choose({ ...ROW, id: 8 })
    await flushPromises()
    late(ok({ ...DETAIL, dispenseStatus: 2 }))
    await flushPromises()
    expect(page.detail.dispenseStatus).toBe(1)
  })

  it('shows one empty group and no states with nothing chosen', async () => {
    const page = useDispensing()
    page.choose(ROW)
    await flushPromises()
    page.choose(null)
    expect(page.detail.groups).toEqual([{}])
    expect(page.detail.auditStatus).toBeUndefined()
    expect(page.ticked.value).toEqual([])
    expect(page.summary.value).toBe('')
  })
})

describe('trace codes of a line', () => {
  it('fetches them from the charge line and keeps the confirmed list for the dispensing', async () => {
    const code = { traceCode: '8'.repeat(20), splitFlag: 0 }
    api.getChargeTraceCodeList.mockResolvedValue(ok([code]))
    const page = useDispensing()
    page.choose(ROW)
    await flushPromises()
    const line = page.detail.groups[0].dispenseProjectList![0]
    expect(await page.fetchTraceCodes(line)).toBe(true)
    expect(api.getChargeTraceCodeList).toHaveBeenCalledWith({ projectId: 501 })
    expect(line.traceCodeList).toEqual([code])
    page.keepTraceCodes(line, [])
    expect(page.edited.get(71)).toEqual([])
    api.getChargeTraceCodeList.mockRejectedValue(new Error('down'))
    expect(await page.fetchTraceCodes(line)).toBe(false)
    expect(api.error).toHaveBeenLastCalledWith('获取追溯码列表失败，请稍后重试')
  })
})
