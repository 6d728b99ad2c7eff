import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h } from 'vue'
import { routeLocationKey } from 'vue-router'

const api = vi.hoisted(() => ({
  pageDoctorStation: vi.fn(),
  pageNursingStation: vi.fn(),
  getWardsByDept: vi.fn(),
  getNursingStationDetail: vi.fn(),
  getDepartmentList: vi.fn(async () => ({ code: 200, message: '', result: [] })),
  getWardList: vi.fn(async () => ({ code: 200, message: '', result: [] })),
  dictItems: vi.fn(async () => ({ code: 200, message: '', result: [] })),
  medicalDictItems: vi.fn(async () => ({ code: 200, message: '', result: [] })),
}))
vi.mock('@/orders/api/clinical', () => api)
vi.mock('@/shell/api/lookup', () => api)
vi.mock('@/inpatient/api/ward', () => api)
vi.mock('@/shell/api/dictCache', () => api)

import CarePanel from './CarePanel.vue'

const stay = { id: 41, patientName: '孙三', inpatientNo: 'ZY41', admissionStatus: 1 }
const answer = (result: unknown) => ({ code: 200, message: '', result })

async function frame(source: string) {
  api.pageNursingStation.mockResolvedValue(answer({ list: [stay], total: 1 }))
  api.pageDoctorStation.mockResolvedValue(answer({ list: [stay], total: 1 }))
  api.getNursingStationDetail.mockResolvedValue(
    answer({ patientDetail: { name: '孙三' }, nurseLevel: '一级护理' }),
  )
  const w = mount(CarePanel, {
    global: { provide: { [routeLocationKey as symbol]: { path: '/x', meta: { source } } } },
    slots: {
      info: (p: { readonly: boolean }) => h('output', { class: 'info-lock' }, String(p.readonly)),
      diagnosis: (p: { readonly: boolean }) => h('output', { class: 'diagnosis-lock' }, String(p.readonly)),
    },
  })
  await flushPromises()
  return w
}
const tabs = (w: ReturnType<typeof mount>) => w.findAll('.el-tabs__item').map((t) => t.text())

describe('CarePanel', () => {
  it('a nurse has no 费用 tab and may edit the information; diagnoses are read-only for her', async () => {
    const w = await frame('nurse')
    expect(api.pageNursingStation).toHaveBeenCalled()
    expect(tabs(w)).toEqual(['医嘱', '诊断', '病历', '护理', '体温', '信息'])
    await w.findAll('.el-tabs__item')[5].trigger('click')
    expect(w.find('.info-lock').text()).toBe('false')
    await w.findAll('.el-tabs__item')[1].trigger('click')
    expect(w.find('.diagnosis-lock').text()).toBe('true')
  })

  it("a doctor has all seven tabs, a read-only 信息, and the header without feeInfo shows '-'", async () => {
    const w = await frame('doctor')
    expect(api.pageDoctorStation).toHaveBeenCalled()
    expect(tabs(w)).toHaveLength(7)
    await w.findAll('.el-tabs__item')[6].trigger('click')
    expect(w.find('.info-lock').text()).toBe('true')
    expect(w.find('.patient-header').text()).toContain('孙三')
    expect(w.find('.patient-header__level').classes()).toContain('level-1')
    expect(w.findAll('.patient-header__fee-value').map((v) => v.text())).toEqual(['-', '-', '-', '-', '-'])
    expect(w.find('.patient-row__status').text()).toBe('危')
  })

  it('without a stay: no tabs, the notices', async () => {
    api.pageNursingStation.mockResolvedValue(answer({ list: [], total: 0 }))
    const w = mount(CarePanel, {
      global: { provide: { [routeLocationKey as symbol]: { path: '/x', meta: { source: 'nurse' } } } },
    })
    await flushPromises()
    expect(w.find('.care-panel__empty').text()).toBe('请选择左侧患者')
    expect(w.find('.patient-header').text()).toContain('请选择患者！')
    expect(w.find('.patient-list-panel__empty').text()).toBe('暂无患者数据')
  })
})
