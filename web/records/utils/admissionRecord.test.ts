import { describe, expect, it, vi } from 'vitest'
import {
  applyAdmissionVitals,
  emptyAdmissionRecord,
  formToRecord,
  recordToForm,
} from '@/records/utils/admissionRecord'

describe('the admission record form', () => {
  it('gathers the vital signs and findings of a stored record; an empty inquiry time is now', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 17, 9, 5, 0) })
    const form = recordToForm({
      recordType: 2,
      chiefComplaint: '胃痛三天',
      inquiryTime: '',
      breathing: 18,
      temperature: 36.8,
      chest: '双肺呼吸音清',
    })
    vi.useRealTimers()
    expect(form.recordType).toBe(2)
    expect(form.inquiryTime).toBe('2026-12-17 09:05:00')
    expect(form.vitalSigns).toMatchObject({ breath: '18', temperature: '36.8', height: '' })
    expect(form.examination.chest).toBe('双肺呼吸音清')
  })

  it("keeps vital signs already shown, and takes the admission's respiration as breath", () => {
    const shown = emptyAdmissionRecord()
    shown.vitalSigns.pulse = '80'
    expect(recordToForm({ pulse: 90, weight: 60 }, shown.vitalSigns).vitalSigns).toMatchObject({
      pulse: '80',
      weight: '60',
    })
    applyAdmissionVitals(shown, { respiration: 20, height: 172 })
    expect(shown.vitalSigns).toMatchObject({ breath: '20', height: '172', pulse: '' })
  })

  it('saves every field but the vital signs, the findings at the top level', () => {
    const form = emptyAdmissionRecord()
    form.chiefComplaint = '头痛'
    form.examination.neck = '颈软'
    form.vitalSigns.temperature = '37'
    const record = formToRecord(form)
    expect(record).toMatchObject({
      chiefComplaint: '头痛',
      neck: '颈软',
      recordType: 1,
      narrator: '患者本人',
    })
    expect(record).not.toHaveProperty('temperature')
    expect(record).not.toHaveProperty('vitalSigns')
    expect(record).not.toHaveProperty('examination')
  })
})
