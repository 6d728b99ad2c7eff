import { describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'

import { usePatientDetail } from '@/shell/composables/usePatientDetail'

const api = { getNursingStationDetail: vi.fn() }

function held() {
  let answer!: (value: unknown) => void
  const promise = new Promise((resolve) => (answer = resolve))
  return { promise, answer }
}

describe("the chosen stay's detail", () => {
  it('two quick choices end on the second detail even when the first answers last', async () => {
    const reported: unknown[] = []
    const frame = usePatientDetail(api.getNursingStationDetail, (d) => reported.push(d && d.name))
    const first = held()
    api.getNursingStationDetail
      .mockReturnValueOnce(first.promise)
      .mockResolvedValueOnce({ code: 200, result: { name: '乙' } })
    const a = frame.choose({ id: 1 })
    await frame.choose({ id: 2 })
    first.answer({ code: 200, result: { name: '甲' } })
    await a
    expect(frame.patientDetail.value).toEqual({ name: '乙', id: 2, admissionId: 2 })
    expect(reported).toEqual(['乙'])
  })

  it('the settlement frame keeps the admission id as text', async () => {
    const frame = usePatientDetail(api.getNursingStationDetail, () => undefined, true)
    api.getNursingStationDetail.mockResolvedValueOnce({ code: 200, result: { name: '甲', id: 1 } })
    await frame.choose({ id: 7 })
    expect(frame.patientDetail.value).toEqual({ name: '甲', id: '7', admissionId: '7' })
  })

  it('a failed answer clears the detail and reports none; an exception says so', async () => {
    const reported: unknown[] = []
    const frame = usePatientDetail(api.getNursingStationDetail, (d) => reported.push(d))
    api.getNursingStationDetail.mockResolvedValueOnce({ code: 200, result: { name: '甲' } })
    await frame.choose({ id: 1 })
    api.getNursingStationDetail.mockResolvedValueOnce({ code: 500, message: 'x', result: null })
    await frame.refreshPatientDetail()
    expect(frame.patientDetail.value).toBeNull()
    expect(reported.at(-1)).toBeNull()
    const error = vi.spyOn(ElMessage, 'error')
    api.getNursingStationDetail.mockRejectedValueOnce(new Error('offline'))
    await frame.choose({ id: 3 })
    expect(error).toHaveBeenCalledWith('获取患者详情失败')
    await frame.choose(null)
    expect(frame.selectedPatient.value).toBeNull()
  })
})
