import { describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { hasPatient, normalizePatientBrief, usePatientBrief } from '@/shell/utils/patientBrief'
import { toText } from '@/shell/utils/format'
import { getGenderTag, bedStatusLabels } from '@/shell/constants/patientCodes'

// An admission as the nursing station detail returns it.
const admission = {
  id: 5012,
  patientId: 881,
  inpatientNo: 'ZY20261201003',
  patientName: '王小明(旧)',
  patientDetail: {
    name: '王小明',
    gender: 1,
    age: '67',
    idCard: '110101195906151234',
    maritalStatus: 2,
    insuranceType: '310',
    province: '河北省',
    city: '保定市',
    district: '莲池区',
    address: '莲池区裕华路9号',
  },
  contactName: '王丽',
  contactPhone: '13911112222',
  contactRelation: '女儿',
  diagnosis: 'I10.x00 高血压',
  icdCode: 'I10.x00',
  diagCategory: '1',
  deptName: '心内科',
  wardName: '一病区',
  admissionDate: '2026-12-01 08:30:00',
  admissionStatus: 1,
  admissionType: 2,
  bedStatus: '2',
  nurseLevel: '二级护理',
  clinicDoctor: '赵医生',
  inpatientBedRecordModelList: [
    { bedNo: 3, deptName: '心内科', wardName: '一病区', isCurrent: 0 },
    { bedNo: 12, deptName: '老年科', wardName: '二病区', isCurrent: 1 },
  ],
  inpatientAdmissionStaffModelList: [
    {
      isCurrent: 1,
      inpatientAdmissionStaffModel: {
        attendingDoctorId: 31,
        attendingDoctorName: '刘主治',
        chiefDoctorId: 32,
        chiefDoctorName: '陈主任',
        primaryNurseId: 41,
        primaryNurseName: '周护士',
        headNurseId: 42,
        headNurseName: '吴护士',
      },
    },
  ],
}

describe('normalizePatientBrief', () => {
  it('flattens an admission with its patientDetail, current bed and current staff', () => {
    expect(normalizePatientBrief(admission)).toEqual({
      id: '5012',
      patientId: '881',
      admissionId: '5012',
      name: '王小明',
      gender: 1,
      genderLabel: '男',
      genderColor: '#337ecc',
      ageText: '67岁',
      idCard: '110101195906151234',
      maritalStatus: 2,
      insuranceType: '310',
      birthPlace: '河北省/保定市/莲池区',
      currentAddress: '莲池区裕华路9号',
      contactName: '王丽',
      contactPhone: '13911112222',
      contactRelation: '女儿',
      inpatientNo: 'ZY20261201003',
      bedNo: '12',
      bedDisplay: '12床',
      bedColor: '#303133',
      diagnosis: 'I10.x00 高血压',
      icdCode: 'I10.x00',
      diagCategory: 1,
      deptName: '老年科',
      wardName: '二病区',
      admissionDate: '2026-12-01 08:30',
      admissionDateRaw: '2026-12-01 08:30:00',
      admissionStatus: 1,
      admissionType: 2,
      bedStatus: '2',
      nurseLevel: '二级护理',
      clinicDoctor: '赵医生',
      attendingDoctorId: '31',
      chiefDoctorId: '32',
      primaryNurseId: '41',
      headNurseId: '42',
      attendingDoctor: '刘主治',
      chiefDoctor: '陈主任',
      primaryNurse: '周护士',
      headNurse: '吴护士',
    })
  })

  it('gives "-" and empty texts for an empty record', () => {
    const v = normalizePatientBrief(undefined)
    expect(v).toMatchObject({
      id: '',
      patientId: '',
      name: '-',
      genderLabel: '-',
      genderColor: '#000',
      ageText: '',
      idCard: '-',
      birthPlace: '-',
      currentAddress: '-',
      inpatientNo: '-',
      bedNo: '',
      bedDisplay: '-',
      bedColor: '#f56c6c',
      diagnosis: '-',
      icdCode: '',
      diagCategory: 0,
      admissionDate: '-',
      admissionDateRaw: '',
      attendingDoctorId: '',
      attendingDoctor: '-',
    })
  })

  it.each([
    // [case, record, expected fields]
    [
      'bed status 3 without bed records: 待换床 in red',
      { bedStatus: '3' },
      { bedDisplay: '待换床', bedColor: '#f56c6c' },
    ],
    [
      'a bed number of its own: dark grey',
      { bedNo: 12, bedStatus: '3' },
      { bedNo: '12', bedDisplay: '12床', bedColor: '#303133' },
    ],
    [
      'bed records without a current one: the record bed fields',
      {
        bedNo: 7,
        deptName: '外科',
        inpatientBedRecordModelList: [{ bedNo: 1, deptName: '内科', isCurrent: 0 }],
      },
      { bedDisplay: '7床', deptName: '外科', wardName: '-' },
    ],
    [
      'a current bed without ward: the record ward',
      { wardName: '三病区', inpatientBedRecordModelList: [{ bedNo: '8', isCurrent: '1' }] },
      { bedDisplay: '8床', wardName: '三病区' },
    ],
    [
      'patientDetail name wins over patientName',
      { patientName: '甲', patientDetail: { name: '乙' } },
      { name: '乙' },
    ],
    ['no patientDetail: the record is the patient', { patientName: '甲', name: '丙' }, { name: '丙' }],
    ['no name: patientName', { patientName: '甲' }, { name: '甲' }],
    ['patientDetail that is not an object is ignored', { name: '丙', patientDetail: 'x' }, { name: '丙' }],
    ['a gender code without entry reads as 0', { gender: 9 }, { genderLabel: '-', genderColor: '#000' }],
    ['the female tag', { gender: '2' }, { genderLabel: '女', genderColor: '#f45656' }],
    ['birth place only with all three parts', { province: '河北省', city: '保定市' }, { birthPlace: '-' }],
    [
      'birthPlace of its own',
      { birthPlace: '北京', province: 'x', city: 'y', district: 'z' },
      { birthPlace: '北京' },
    ],
    [
      'the address: the record patientAddress first',
      { patientAddress: '甲地', address: '乙地', currentAddress: '丙地' },
      { currentAddress: '甲地' },
    ],
    [
      'the address: the patient address, then its currentAddress, then the record one',
      { currentAddress: '丙地', patientDetail: { currentAddress: '丁地' } },
      { currentAddress: '丁地' },
    ],
    [
      'contactRelation from the patient when the record has none',
      { patientDetail: { contactRelation: '配偶' } },
      { contactRelation: '配偶' },
    ],
    [
      'diagName when there is no diagnosis, category as a number',
      { diagName: '肺炎', diagCategory: '2' },
      { diagnosis: '肺炎', diagCategory: 2 },
    ],
    [
      'patientId and admissionId fall back to the id',
      { id: 9 },
      { id: '9', patientId: '9', admissionId: '9' },
    ],
    ['an age given as months and days', { age: '3月5天' }, { ageText: '3月5天' }],
    [
      'two staff entries and no current one: the first',
      {
        inpatientAdmissionStaffModelList: [
          { attendingDoctorId: 1, attendingDoctorName: '甲医生', headNurseName: '乙护士' },
          { attendingDoctorId: 2, attendingDoctorName: '丙医生' },
        ],
      },
      {
        attendingDoctorId: '1',
        attendingDoctor: '甲医生',
        headNurse: '乙护士',
        chiefDoctor: '-',
        chiefDoctorId: '',
      },
    ],
    [
      'an empty staff list: no staff',
      { inpatientAdmissionStaffModelList: [] },
      { attendingDoctorId: '', attendingDoctor: '-', primaryNurse: '-' },
    ],
  ])('%s', (_, record, expected) => {
    expect(normalizePatientBrief(record)).toMatchObject(expected)
  })
})

describe('the age of a record without an age text', () => {
  it('is the age of its birthday (the privacy popover and the header read it)', () => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date('2026-12-17T10:00:00'))
    try {
      expect(normalizePatientBrief({ name: '李秀兰', birthday: '1978-11-03' }).ageText).toBe('48岁')
      expect(normalizePatientBrief({ patientDetail: { birthday: '2026-10-03' } }).ageText).toBe('2月14天')
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('hasPatient and toText', () => {
  it.each([
    [{ id: 1 }, true],
    [{ patientId: '3' }, true],
    [{ name: '甲' }, true],
    [{ patientName: '乙' }, true],
    [{ id: '', name: null }, false],
    [{}, false],
    [null, false],
  ])('hasPatient(%j) is %s', (record, yes) => {
    expect(hasPatient(record)).toBe(yes)
  })

  it.each([
    ['甲', '甲'],
    [12, '12'],
    [0, '0'],
    [null, ''],
    [undefined, ''],
    [{ a: 1 }, ''],
    [true, ''],
  ])('toText(%j) is %j', (value, text) => {
    expect(toText(value)).toBe(text)
  })
})

describe('usePatientBrief', () => {
  it('reads the record anew when it changes, also deep inside', () => {
    const record = ref<Record<string, any>>({ id: 1, patientDetail: { name: '甲' } })
    const brief = usePatientBrief(record)
    expect(brief.value.name).toBe('甲')
    record.value.patientDetail.name = '乙'
    expect(brief.value.name).toBe('乙')
    record.value = { id: 2, name: '丙' }
    expect(brief.value).toMatchObject({ id: '2', name: '丙' })
  })
})

describe('code sets', () => {
  it('look codes up as text', () => {
    expect(getGenderTag('1')).toEqual({ label: '男', color: '#337ecc' })
    expect(getGenderTag(undefined)).toEqual({ label: '-', color: '#000' })
    expect(bedStatusLabels).toEqual({ '1': '待分床', '2': '已分床', '3': '待换床', '4': '已结床' })
  })
})
