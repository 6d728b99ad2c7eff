import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import PatientCareRecords from './PatientCareRecords.vue'

describe('PatientCareRecords', () => {
  it('a patient in ward 三病区 with bed 12 shows 三病区12床; one waiting for a bed 待分床 in red', () => {
    const bedded = mount(PatientCareRecords, {
      props: { patient: { id: 1, patientName: '张三', gender: 1, wardName: '三病区', bedNo: '12' } },
    })
    expect(bedded.find('.patient-care-records__bed').text()).toBe('三病区12床')
    expect(bedded.text()).toContain('性别：男')
    const waiting = mount(PatientCareRecords, { props: { patient: { id: 2, bedStatus: 1 } } })
    const bed = waiting.find('.patient-care-records__bed')
    expect(bed.text()).toBe('待分床')
    expect(bed.attributes('style')).toContain('color: #f56c6c')
    expect(waiting.text()).toContain('性别：-')
  })

  it('an admission without vital signs shows "-" with every unit', () => {
    const w = mount(PatientCareRecords, { props: { patient: { id: 3 }, readonly: true } })
    const text = w.find('.patient-care-records__vitals').text()
    expect(text).toContain('（只读模式）')
    for (const part of ['体温 - ℃', '脉搏 -次/分', '呼吸 -次/分', '血压 - / - mmHg', '体重 - kg']) {
      expect(text).toContain(part)
    }
  })

  it('without a patient asks for one', () => {
    const w = mount(PatientCareRecords, { props: { patient: null } })
    expect(w.text()).toContain('基本信息（请选择患者后进行操作）')
    expect(w.text()).toContain('请先选择患者')
    expect(w.text()).not.toContain('住院号')
  })
})
