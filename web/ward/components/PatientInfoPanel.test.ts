import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

vi.mock('@/shell/api/dictCache', () => ({
  dictItems: vi.fn(async () => ({ code: 200, message: '', result: [] })),
  medicalDictItems: vi.fn(async () => ({ code: 200, message: '', result: [] })),
}))

import PatientInfoPanel from './PatientInfoPanel.vue'

const detail = (bedStatus: string) => ({
  id: 3,
  bedStatus,
  patientDetail: { name: '钱二', gender: 2, age: '50' },
  inpatientAdmissionStaffModelList: [{ isCurrent: 1, inpatientAdmissionStaffModel: {} }],
})

const button = (w: ReturnType<typeof mount>, text: string) =>
  w.findAll('button').find((b) => b.text() === text)!

describe('PatientInfoPanel', () => {
  it.each([
    ['2', false, true],
    ['3', true, false],
    ['1', true, false],
  ])('bed status %s: 分配床位 enabled %s, 更换床位 enabled %s', async (bedStatus, assign, change) => {
    const w = mount(PatientInfoPanel, { props: { patientDetail: detail(bedStatus) } })
    await flushPromises()
    expect(button(w, '分配床位').attributes('disabled') === undefined).toBe(assign)
    expect(button(w, '更换床位').attributes('disabled') === undefined).toBe(change)
    await button(w, '更换床位').trigger('click')
    expect(Boolean(w.emitted('changeBed'))).toBe(change)
  })

  it('cleans typed vital signs: 36.55 keeps 36.5, a weight of 0.5 stays 0.5 on leaving', async () => {
    const w = mount(PatientInfoPanel, { props: { patientDetail: detail('2') } })
    const temperature = w.find('.patient-info-panel__temperature input')
    await temperature.setValue('36.55')
    await flushPromises()
    expect((temperature.element as HTMLInputElement).value).toBe('36.5')
    const weight = w.find('.patient-info-panel__weight input')
    await weight.setValue('0.5')
    await weight.trigger('blur')
    expect((w.vm as unknown as { vitalSigns: { weight: string } }).vitalSigns.weight).toBe('0.5')
  })

  it('rejects a pulse out of range and marks a current entry without names', async () => {
    const w = mount(PatientInfoPanel, { props: { patientDetail: detail('2') }, attachTo: document.body })
    const vm = w.vm as unknown as { validateVitalSigns: () => Promise<boolean> }
    expect(await vm.validateVitalSigns()).toBe(true)
    await w.find('.patient-info-panel__pulse input').setValue('200')
    expect(await vm.validateVitalSigns()).toBe(false)
    expect(w.find('.patient-info-panel__staff-history').text()).toContain('转科换区清空')
    w.unmount()
  })

  it('read-only: no buttons and every form locked', async () => {
    const w = mount(PatientInfoPanel, { props: { patientDetail: detail('1'), readonly: true } })
    await flushPromises()
    expect(w.find('.patient-info-panel__actions').exists()).toBe(false)
    expect(w.find('.patient-info-panel__save-staff').exists()).toBe(false)
    expect(w.find('.patient-info-panel__address input').attributes('disabled')).toBeDefined()
  })
})
