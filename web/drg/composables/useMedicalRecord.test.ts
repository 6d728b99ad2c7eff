import { describe, expect, it } from 'vitest'
import { useMedicalRecord } from './useMedicalRecord'

describe('case form lists', () => {
  it('removing one of the newly added diagnoses removes only it and keeps the numbers', () => {
    const m = useMedicalRecord(() => [])
    m.addDiagnoses([{ diagnosisCode: 'J18.900', diagnosisName: '肺炎' }])
    m.addDiagnoses([
      { diagnosisCode: 'E87.100', diagnosisName: '低钠血症' },
      { diagnosisCode: 'D64.900', diagnosisName: '贫血' },
    ])
    m.diagnoses.value = m.removeRow(m.diagnoses.value, m.diagnoses.value[1])
    expect(m.diagnoses.value.map((d) => [d.diagnosisCode, d.diagnosisNum])).toEqual([
      ['J18.900', 1],
      ['D64.900', 3],
    ])
  })

  it('a chosen doctor fills the doctor and the discharging department', () => {
    const m = useMedicalRecord(() => [
      {
        doctorCode: 'D1',
        userName: '王建国',
        departmentCode: 'NK',
        departmentName: '内科',
        departmentCaty: 'A03',
        value: 'D1-NK',
        label: '王建国-内科',
      },
    ])
    m.chooseDoctor('D1-NK')
    expect(m.form).toMatchObject({
      attendingPhysicianCode: 'D1',
      attendingPhysicianName: '王建国',
      dischargingDeptCode: 'NK',
      dischargingDeptName: '内科',
      dischargingDept: 'A03',
    })
  })
})
