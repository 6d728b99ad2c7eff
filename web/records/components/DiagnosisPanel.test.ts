import { describe, expect, it, vi, beforeEach } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  getAllDiagnoses: vi.fn(),
  getNursingAllDiagnoses: vi.fn(),
  getDiagnosisRecordDetail: vi.fn(),
  listDiagnoses: vi.fn(),
  listOperations: vi.fn(),
}))
vi.mock('@/orders/api/clinical', async () => ({
  ...api,
  normalizeDiagnosisAll: (await import('@/orders/utils/diagnosisAll')).normalizeDiagnosisAll,
}))
vi.mock('@/shell/api/lookup', () => ({
  getMedicalRecordTree: vi.fn(async () => ({ code: 200, message: '', result: [] })),
  getUserList: vi.fn(async () => ({ code: 200, message: '', result: [] })),
}))
vi.mock('@/shell/api/dictCache', () => ({
  dictItems: vi.fn(async () => ({ code: 200, message: '', result: [] })),
  medicalDictItems: vi.fn(async () => ({ code: 200, message: '', result: [] })),
}))

import DiagnosisPanel from './DiagnosisPanel.vue'

const full = {
  code: 200,
  message: '',
  result: {
    record: { id: 1, recordType: 1, chiefComplaint: '发热两天', inquiryTime: '2026-12-01 09:00:00' },
    western: [
      { id: 2, diagnosisName: '肺结核', infectiousFlag: 1, reportStatus: 1, infectiousType: 1 },
      { id: 3, diagnosisName: '高血压', primaryFlag: 1 },
    ],
    chinese: [{ id: 4, diagnosisName: '咳嗽', diagnosisType: 1 }],
    operations: [{ id: 5, operationName: '支气管镜检查', primaryFlag: 1 }],
  },
}

const mountPanel = (props: Record<string, unknown>) =>
  mount(DiagnosisPanel, { props: { admissionId: 9, ...props }, attachTo: document.body })

beforeEach(() => vi.clearAllMocks())

describe('DiagnosisPanel', () => {
  it("a nurse's panel shows no header buttons, no action columns and a locked record form", async () => {
    api.getNursingAllDiagnoses.mockResolvedValue(full)
    const w = mountPanel({ readonly: true, apiSource: 'nurse', gender: '1' })
    await flushPromises()
    expect(api.getAllDiagnoses).not.toHaveBeenCalled()
    expect(w.find('.diagnosis-panel__buttons').exists()).toBe(false)
    expect(w.findAll('.el-table th').some((th) => th.text() === '操作')).toBe(false)
    expect(w.find('.record-section__save').exists()).toBe(false)
    const complaint = w.find('.record-section__chiefComplaint textarea')
    expect((complaint.element as HTMLTextAreaElement).value).toBe('发热两天')
    expect(complaint.attributes('disabled')).toBeDefined()
    expect(w.text()).not.toContain('月经史')
    w.unmount()
  })

  it("a doctor's panel: filled sections' buttons disabled, reported rows revocable, height in cm", async () => {
    api.getAllDiagnoses.mockResolvedValue(full)
    const w = mountPanel({ gender: '2', vitalSigns: { height: 165, respiration: 18 } })
    await flushPromises()
    for (const key of ['admission', 'western', 'chinese', 'operation']) {
      expect(w.find(`.diagnosis-panel__toggle-${key}`).attributes('disabled')).toBeDefined()
    }
    const tb = w.find('.western-table').findAll('tbody tr')
    const tbRow = tb.find((tr) => tr.text().includes('肺结核'))!
    expect(tbRow.find('.row-remove').exists()).toBe(false)
    expect(tbRow.find('.row-revoke').exists()).toBe(true)
    expect(tbRow.classes()).toContain('diagnosis-row--infectious')
    expect(w.find('.add-disease').attributes('disabled')).toBeDefined()
    expect(w.find('.add-syndrome').attributes('disabled')).toBeUndefined()
    expect(w.text()).toContain('月经史')
    expect(w.find('.record-section__height').text()).toBe('身高 165 cm')
    w.unmount()
  })

  it('an empty stay shows the hint to add, and a click opens that section', async () => {
    api.getAllDiagnoses.mockResolvedValue({ code: 200, message: '', result: {} })
    const w = mountPanel({})
    await flushPromises()
    expect(w.text()).toContain('请点击上方按钮添加记录')
    await w.find('.diagnosis-panel__toggle-operation').trigger('click')
    await flushPromises()
    expect(w.find('#section-operation').exists()).toBe(true)
    expect(w.find('.diagnosis-panel__toggle-operation').classes()).toContain('el-button--primary')
    w.unmount()
  })
})
