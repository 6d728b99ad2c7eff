import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import PatientInfoPopover from './PatientInfoPopover.vue'

enableAutoUnmount(afterEach)

const cells = () =>
  Object.fromEntries(
    [...document.querySelectorAll('.el-descriptions__label')].map((l) => [
      l.textContent?.trim(),
      l.nextElementSibling?.textContent?.trim(),
    ]),
  )

describe('PatientInfoPopover', () => {
  it('shows the private details, each empty one as "-", falling back to the record fields', async () => {
    const patient = {
      id: 7,
      name: '王小明',
      gender: 1,
      age: 35,
      idCard: '610103199001011234',
      birthday: '1990-01-01 00:00:00',
      mobile: '13900001111',
      patientCode: 'DA0007',
      insuranceType: '310',
      maritalStatus: 2,
      address: '雁塔区长安南路1号',
    }
    const w = mount(PatientInfoPopover, { props: { patient, visible: true }, attachTo: document.body })
    await flushPromises()
    expect(w.text()).toContain('王小明')
    expect(cells()).toMatchObject({
      身份证号: '610103199001011234',
      出生日期: '1990-01-01',
      联系电话: '13900001111',
      档案号: 'DA0007',
      险种类型: '职工',
      婚否: '已婚',
      民族: '-',
      工作单位: '-',
      详细住址: '雁塔区长安南路1号',
      备注: '-',
    })
  })

  it('opens on its trigger and reports it; without a patient it asks for one and stays shut', async () => {
    const w = mount(PatientInfoPopover, {
      props: { patient: { id: 1, name: '李四' } },
      attachTo: document.body,
    })
    await w.find('.patient-info-popover__reference').trigger('click')
    await flushPromises()
    expect(w.emitted('update:visible')).toEqual([[true]])
    const none = mount(PatientInfoPopover, { props: { patient: null }, attachTo: document.body })
    await none.find('.patient-info-popover__reference').trigger('click')
    await flushPromises()
    expect(none.text()).toContain('请选择患者！')
    expect(none.emitted('update:visible')).toBeUndefined()
  })
})
