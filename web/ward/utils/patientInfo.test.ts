import { describe, expect, it } from 'vitest'
import { basicInfoOf, bedHistoryOf, medicalStaffOf, staffHistoryOf, vitalSignsOf } from './patientInfo'
import { feeLine, nurseLevelClass } from './patientHeader'

const detail = {
  id: 12,
  inpatientNo: 'ZY12',
  patientDetail: { name: '赵一', gender: 1, age: '40', maritalStatus: 2 },
  contactName: '',
  inpatientAdmissionExtModel: { id: 5, temperature: 36.5, pulse: 80 },
  inpatientAdmissionStaffModelList: [
    {
      isCurrent: 0,
      createdAt: '2026-12-01 08:00:00',
      inpatientAdmissionStaffModel: { deptName: '内科', chiefDoctorName: '陈主任' },
    },
    { isCurrent: 1, createdAt: '2026-12-03 08:00:00', inpatientAdmissionStaffModel: { deptName: '外科' } },
    { isCurrent: 0, createdAt: '2026-12-02 08:00:00', attendingDoctorName: '刘主治', createdName: '护士甲' },
  ],
}

describe('the information panel forms', () => {
  it('fill from the detail with "-" back to empty, and empty without an id', () => {
    expect(basicInfoOf(detail)).toMatchObject({
      name: '赵一',
      maritalStatus: '2',
      contactName: '',
      idCard: '',
    })
    expect(vitalSignsOf(detail)).toEqual({ id: '5', temperature: '36.5', pulse: '80' })
    expect(basicInfoOf({ ...detail, id: '' }).name).toBe('')
    expect(staffHistoryOf({ ...detail, id: undefined })).toEqual([])
  })

  it('takes missing staff names from the options by id', () => {
    const withIds = {
      id: 1,
      inpatientAdmissionStaffModelList: [{ isCurrent: 1, chiefDoctorId: 7, primaryNurseId: 8 }],
    }
    const staff = medicalStaffOf(
      withIds,
      [{ label: '陈主任', value: '7' }],
      [{ label: '李护士', value: '8' }],
    )
    expect(staff).toMatchObject({ chiefDoctorId: '7', chiefDoctorName: '陈主任', primaryNurseName: '李护士' })
  })

  it('lists the current staff entry first, then newest first, and marks cleared entries', () => {
    const rows = staffHistoryOf(detail)
    expect(rows.map((r) => [r.deptName, r.desc])).toEqual([
      ['外科', '转科换区清空'],
      ['', ''],
      ['内科', ''],
    ])
    expect(rows[1]).toMatchObject({ attendingDoctorName: '刘主治', operator: '护士甲' })
    const named = staffHistoryOf({
      id: 1,
      inpatientAdmissionStaffModelList: [{ isCurrent: 1, headNurseName: '王' }],
    })
    expect(named[0].desc).toBe('当前医护信息')
  })

  it('describes the current bed as such, first', () => {
    const rows = bedHistoryOf([
      { bed: '1', desc: '换床', changeTime: '2026-12-01 08:00:00' },
      { bed: '2', isCurrent: 1, desc: '', changeTime: '2026-11-01 08:00:00' },
    ])
    expect(rows.map((r) => [r.bed, r.desc])).toEqual([
      ['2', '当前床位'],
      ['1', '换床'],
    ])
  })
})

describe('the header', () => {
  it('shows "-" for every fee without feeInfo, and the balance in its colour', () => {
    expect(feeLine(undefined).map((f) => f.value)).toEqual(['-', '-', '-', '-', '-'])
    const line = feeLine({
      estimatedFee: 10,
      usedFee: '20.5',
      todayFee: 0,
      prepayFee: 5,
      balanceFee: -15.5,
      balanceColor: 'red',
    })
    expect(line.map((f) => `${f.label}${f.value}`)).toEqual([
      '预估10.00',
      '已用20.50',
      '今日0.00',
      '预交5.00',
      '余额-15.50',
    ])
    expect(line[4].color).toBe('red')
  })

  it.each([
    ['特级护理', 'level-special'],
    ['一级护理', 'level-1'],
    ['二级护理', 'level-2'],
    ['三级护理', 'level-3'],
    ['-', ''],
  ])('nurse level %s has class %j', (level, cls) => {
    expect(nurseLevelClass(level)).toBe(cls)
  })
})
