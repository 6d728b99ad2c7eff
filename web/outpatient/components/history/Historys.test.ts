import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  getMedicalRecordPage: vi.fn(),
  getOutpatientInfo: vi.fn(),
  checkInventory: vi.fn(),
}))
vi.mock('@/outpatient/api/outpatient', () => api)

import Historys from './Historys.vue'

enableAutoUnmount(afterEach)
beforeEach(() => vi.clearAllMocks())

const visit = {
  medicalRecord: {
    caseType: 1,
    caseContent: {
      chiefComplaint: '咳嗽3天',
      temperature: '37.6',
      pulse: '88',
      minMmHg: '125',
      diagnosis: '急性支气管炎',
    },
    doctorAdvice: '多饮水',
  },
  outpatientPrescription: {
    prescriptionWesternList: [
      {
        id: 5,
        status: 2,
        prescriptionItems: [
          { id: 1, projectName: '阿莫西林胶囊', count: 2, countUnit: '盒', status: 2 },
          { id: 2, projectName: '复方甘草片', count: 1, countUnit: '瓶', status: 2 },
          { id: 3, projectName: '布洛芬缓释胶囊', count: 1, countUnit: '盒', status: 2 },
        ],
      },
    ],
  },
}

describe('Historys', () => {
  it('loads the open registration’s visits and quotes a western prescription as new lines', async () => {
    api.getMedicalRecordPage.mockResolvedValue({
      code: 200,
      result: {
        list: [{ id: 7, registrationId: 7, caseName: '急性支气管炎', clinicTime: '2026-11-02 09:00:00' }],
        total: 1,
      },
    })
    api.getOutpatientInfo.mockResolvedValue({ code: 200, result: visit })
    const w = mount(Historys, { props: { users: { id: 42 } } })
    await flushPromises()
    const asked = api.getMedicalRecordPage.mock.calls[0]![0]
    expect(asked).toMatchObject({ registrationId: 42, pageNum: 1, pageSize: 20 })
    expect(asked.startTime).toMatch(/^\d{4}-\d{2}-\d{2} 00:00:00$/)
    expect(asked.endTime).toMatch(/^\d{4}-\d{2}-\d{2} 23:59:59$/)

    await w.find('.el-table__row').trigger('click')
    await flushPromises()
    expect(api.getOutpatientInfo).toHaveBeenCalledWith({ registrationId: 7 })
    const text = w.text()
    // Blood pressure shows only with both values.
    expect(text).toContain('体征： 体温37.6℃，  脉搏88次/分，')
    expect(text).not.toContain('血压')
    expect(text).toContain('西医处方1')

    const button = w.findAll('button').find((b) => b.text() === '引用西医处方')!
    await button.trigger('click')
    const [kind, lines] = w.emitted('getHistoryData')!.at(-1) as [string, { id?: number; status: number }[]]
    expect(kind).toBe('west')
    expect(lines).toHaveLength(3)
    expect(lines.every((l) => l.status === 1 && l.id === undefined)).toBe(true)
  })

  it('asks nothing without an open registration', async () => {
    mount(Historys, { props: { users: null } })
    await flushPromises()
    expect(api.getMedicalRecordPage).not.toHaveBeenCalled()
  })
})
