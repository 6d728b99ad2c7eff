import { describe, expect, it } from 'vitest'
import {
  assignBedRecord,
  bedHistoryOf,
  currentBedOf,
  currentBedText,
  patientUpdateOf,
  staffRecordOf,
  wardOptionsOf,
  type FreeBed,
} from './nursingStation'
import { emptyBasicInfo, emptyMedicalStaff } from './patientInfo'

const doctors = [{ label: '王建国', value: '3' }]
const nurses = [
  { label: '李晓梅', value: '5' },
  { label: '周雨桐', value: '8' },
]
const detail = { id: 12, deptId: '2', wardId: '4', wardName: '内科一病区', inpatientNo: 'ZY001' }

describe('the staff record', () => {
  it('sends chosen ids as numbers with their names, missing names from the options, the rest left out', () => {
    const staff = { ...emptyMedicalStaff(), chiefDoctorId: '3', primaryNurseId: '5', headNurseId: '8' }
    staff.headNurseName = '周雨桐（已改名）'
    expect(staffRecordOf(detail, staff, doctors, nurses)).toEqual({
      admissionId: 12,
      deptId: 2,
      inpatientNo: 'ZY001',
      chiefDoctorId: 3,
      chiefDoctorName: '王建国',
      primaryNurseId: 5,
      primaryNurseName: '李晓梅',
      headNurseId: 8,
      headNurseName: '周雨桐（已改名）',
    })
    // A nurse's id in a doctor field takes no name from the nurses.
    const wrong = staffRecordOf(
      detail,
      { ...emptyMedicalStaff(), attendingDoctorId: '5' },
      doctors,
      nurses,
      false,
    )
    expect(wrong).toEqual({ admissionId: 12, deptId: 2, attendingDoctorId: 5, attendingDoctorName: '' })
  })
})

describe('the bed records', () => {
  const bed = (wardId: string): FreeBed => ({
    bedId: 31,
    building: 'A栋',
    floor: '5',
    roomNo: 'A501',
    roomId: '9',
    bedNo: '02',
    bedRemark: '',
    wardId,
    deptId: '2',
  })
  it.each([
    ['another ward of the department sends that ward', '7', 7],
    ["the patient's own ward sends the detail's", '4', 4],
    ['a bed without a ward sends the detail’s', '', 4],
  ])('%s', (_, ward, sent) => {
    expect(assignBedRecord(detail, bed(ward))).toMatchObject({
      admissionId: 12,
      deptId: 2,
      wardId: sent,
      bedId: 31,
    })
  })

  it('the current bed, else 待分床; the history rows from the entries', () => {
    expect(currentBedText(currentBedOf({ inpatientBedRecordModelList: [] }))).toBe('待分床')
    const list = [
      { isCurrent: 0, wardName: '内科一病区', bedNo: '06', roomNo: 'A302', createdAt: '2026-12-01 10:00:00' },
      { isCurrent: 1, wardName: '外科病区', wardId: '5', bedNo: '', createdName: '李晓梅', desc: '转科换区' },
    ]
    const current = currentBedOf({ inpatientBedRecordModelList: list })
    expect(current).toMatchObject({ ward: '外科病区', wardId: '5', bedNo: '' })
    expect(currentBedText(current)).toBe('待分床')
    expect(
      currentBedText(currentBedOf({ inpatientBedRecordModelList: [{ ...list[0], isCurrent: 1 }] })),
    ).toBe('内科一病区 - 06')
    expect(bedHistoryOf({ inpatientBedRecordModelList: list })[0]).toMatchObject({
      ward: '内科一病区',
      room: 'A302',
      bed: '06',
      changeTime: '2026-12-01 10:00:00',
    })
  })
})

describe('the patient update', () => {
  it('leaves empty texts out and sends vital signs as numbers or null', () => {
    const basic = { ...emptyBasicInfo(), currentAddress: '杭州', contactPhone: '139' }
    expect(patientUpdateOf(detail, basic, { id: '12', temperature: '36.5', pulse: '80' })).toEqual({
      id: 12,
      patientAddress: '杭州',
      contactPhone: '139',
      inpatientAdmissionExtModel: {
        id: '12',
        temperature: 36.5,
        pulse: 80,
        respiration: null,
        weight: null,
        systolicPressure: null,
        diastolicPressure: null,
      },
    })
  })
})

describe('the wards of a department', () => {
  it('reads each dialog its own way', () => {
    expect(wardOptionsOf([{ value: 3, label: '一' }], 'assign')).toEqual([{ wardId: '3', wardName: '一' }])
    expect(wardOptionsOf([{ id: 3, wardId: 4, name: '一', wardName: '二' }], 'transfer')).toEqual([
      { wardId: '4', wardName: '二' },
    ])
    expect(wardOptionsOf(null, 'transfer')).toEqual([])
  })
})
