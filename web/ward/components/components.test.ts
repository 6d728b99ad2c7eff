import { afterEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import PatientBrief from './PatientBrief.vue'
import PatientInfoStrip from './PatientInfoStrip.vue'
import PatientDiagnosis from './PatientDiagnosis.vue'
import StatusTag from './StatusTag.vue'
import CollapseToggle from '@/shell/components/CollapseToggle.vue'

const squash = (s: string) => s.replace(/\s+/g, '')

const admission = {
  id: 5012,
  inpatientNo: 'ZY003',
  patientDetail: { name: '王小明', gender: 2, age: '67' },
  bedStatus: '1',
  deptName: '心内科',
  admissionDate: '2026-12-13 08:30:00',
  diagnosis: 'I10.x00 高血压, E11.900 2型糖尿病；J44.100 慢阻肺',
  icdCode: 'I10.x00',
  inpatientAdmissionStaffModelList: [
    { isCurrent: 1, attendingDoctorName: '刘主治', chiefDoctorName: '陈主任' },
  ],
}

afterEach(() => vi.useRealTimers())

describe('PatientBrief', () => {
  it('shows name / sex / age, the sex in its colour, and the label on request', () => {
    const w = mount(PatientBrief, { props: { patient: admission, showLabel: true, size: 'small' } })
    expect(squash(w.text())).toBe('患者王小明/女/67岁')
    expect(w.find('.patient-brief__gender').attributes('style')).toContain('color: #f45656')
    expect(w.classes()).toContain('patient-brief--small')
    expect(
      mount(PatientBrief, { props: { patient: admission } })
        .find('.patient-brief__label')
        .exists(),
    ).toBe(false)
  })

  it.each([null, {}, { id: '' }])('renders nothing for %j', (patient) => {
    expect(mount(PatientBrief, { props: { patient } }).find('.patient-brief').exists()).toBe(false)
  })
})

describe('PatientInfoStrip', () => {
  it('adds the number and bed, the department and doctor, and the days in hospital', () => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-12-15T10:00:00'))
    const w = mount(PatientInfoStrip, { props: { patient: admission, showDept: true, showAdmission: true } })
    expect(w.classes()).toContain('patient-info-display')
    const meta = w.find('.patient-info-display__meta')
    expect(squash(meta.text())).toBe('ZY003/待分床')
    expect(meta.findAll('span')[2].attributes('style')).toContain('color: #f56c6c')
    expect(squash(w.find('.patient-info-display__dept').text())).toBe('心内科/刘主治')
    expect(squash(w.find('.patient-info-display__admission').text())).toBe('2026-12-1308:30共住3天')
  })

  it('shows the doctor alone with showDoctor, nothing of the meta without showMeta, no days without a date', () => {
    const w = mount(PatientInfoStrip, {
      props: {
        patient: { ...admission, admissionDate: '' },
        showMeta: false,
        showDoctor: true,
        showAdmission: true,
      },
    })
    expect(w.find('.patient-info-display__meta').exists()).toBe(false)
    expect(w.find('.patient-info-display__doctor').text()).toBe('刘主治')
    expect(w.find('.patient-info-display__admission').text()).toBe('-')
  })

  it('renders nothing without a patient', () => {
    expect(mount(PatientInfoStrip, { props: { patient: null } }).html()).not.toContain('patient-info-display')
  })
})

describe('PatientDiagnosis', () => {
  const diag = (props: Record<string, unknown>) => {
    const w = mount(PatientDiagnosis, { props })
    return {
      label: w.find('.patient-diagnosis__label').exists() ? w.find('.patient-diagnosis__label').text() : null,
      value: w.find('.patient-diagnosis__value').text(),
      icd: w.find('.patient-diagnosis__icd').exists() ? w.find('.patient-diagnosis__icd').text() : null,
    }
  }

  it.each([
    [
      'three diagnoses split at "," and "；" are joined by "、"',
      { patient: admission },
      { label: '西医诊断：', value: 'I10.x00 高血压、E11.900 2型糖尿病、J44.100 慢阻肺', icd: 'I10.x00' },
    ],
    [
      'Chinese-medicine category',
      { patient: { id: 1, diagnosis: '眩晕、 ,胸痹', diagCategory: 2 } },
      { label: '中医诊断：', value: '眩晕、胸痹', icd: null },
    ],
    [
      'a given text, kept as it is',
      { patient: admission, text: '甲，乙' },
      { label: '诊断：', value: '甲，乙', icd: 'I10.x00' },
    ],
    [
      'a given label, no ICD',
      { patient: admission, label: '入院诊断：', showIcd: false },
      { label: '入院诊断：', icd: null },
    ],
    [
      'nothing left after splitting',
      { patient: { id: 1, diagnosis: ' ,；', icdCode: 'X' } },
      { value: '-', icd: null },
    ],
    ['no label', { patient: admission, showLabel: false }, { label: null }],
  ])('%s', (_, props, expected) => {
    expect(diag(props)).toMatchObject(expected)
  })
})

describe('StatusTag', () => {
  it('draws its box from the props and shows "-" for an empty label', () => {
    const w = mount(StatusTag, {
      props: { label: '已分床', bgColor: '#67c23a', width: '80px', padding: '0 4px' },
    })
    expect(w.classes()).toContain('status-tag')
    expect(w.text()).toBe('已分床')
    const style = w.attributes('style')!
    for (const part of [
      'color: #ffffff',
      'width: 80px',
      'font-size: 12px',
      'border-radius: 4px',
      'font-weight: bold',
      'padding: 0px 4px',
    ]) {
      expect(style).toContain(part)
    }
    expect(style.replace(/\s/g, '')).toMatch(/background-color:(#67c23a|rgb\(103,194,58\))/)
    expect(mount(StatusTag, { props: { label: '' } }).text()).toBe('-')
  })
})

describe('CollapseToggle', () => {
  const toggle = (props: Record<string, unknown>) =>
    mount(CollapseToggle, {
      props,
      global: {
        stubs: {
          ElTooltip: { props: ['content'], template: '<div class="tip" :data-tip="content"><slot /></div>' },
        },
      },
    })

  it.each([
    [{ collapsed: false }, '收起', 'd-arrow-left'],
    [{ collapsed: true }, '展开', 'd-arrow-right'],
    [{ collapsed: false, reverse: true }, '收起', 'd-arrow-right'],
    [{ collapsed: true, reverse: true, expandText: '展开患者列表' }, '展开患者列表', 'd-arrow-left'],
  ])('%j: tooltip %s, icon %s', (props, tip, icon) => {
    const w = toggle(props)
    expect(w.find('.tip').attributes('data-tip')).toBe(tip)
    expect(w.findComponent({ name: 'DArrowLeft' }).exists()).toBe(icon === 'd-arrow-left')
    expect(w.findComponent({ name: 'DArrowRight' }).exists()).toBe(icon === 'd-arrow-right')
  })

  it('a click asks for the opposite state', async () => {
    const w = toggle({ collapsed: true })
    await w.find('.collapse-toggle').trigger('click')
    expect(w.emitted('update:collapsed')).toEqual([[false]])
    expect(w.emitted('toggle')).toEqual([[false]])
  })
})
