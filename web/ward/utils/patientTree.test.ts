import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  doctorTreeQuery,
  groupByWard,
  insuranceLabel,
  nursingTreeQuery,
  pharmacyTreePatients,
  pharmacyTreeQuery,
  toPatientNode,
  wardIdOf,
  type TreeFilter,
} from './patientTree'

const filter = (over: Partial<TreeFilter> = {}): TreeFilter => ({
  detail: '',
  deptId: '',
  wardIds: [],
  pharmacyId: '',
  day: '2026-12-15',
  tab: 1,
  ...over,
})

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date('2026-12-15T10:00:00'))
})
afterEach(() => vi.useRealTimers())

describe('the requests of the three modes', () => {
  it('sends one ward as a number, several as a list, none not at all', () => {
    expect(wardIdOf([])).toBeUndefined()
    expect(wardIdOf(['7'])).toBe(7)
    expect(wardIdOf(['7', '9'])).toEqual([7, 9])
    expect(nursingTreeQuery(filter({ wardIds: ['7'] })).wardId).toBe(7)
    expect(nursingTreeQuery(filter({ wardIds: ['7', '9'] })).wardId).toEqual([7, 9])
    expect('wardId' in nursingTreeQuery(filter())).toBe(false)
  })

  it('nursing: the tab, the whole ward, the day and the pharmacy; dispenseStatus only when given', () => {
    const f = filter({ detail: ' 张 ', deptId: '3', pharmacyId: '5', tab: 8 })
    expect(nursingTreeQuery(f)).toEqual({
      tabStatus: 8,
      detail: '张',
      deptId: 3,
      pharmacyId: 5,
      pageNum: 1,
      pageSize: 999,
      date: '2026-12-15',
    })
    expect(nursingTreeQuery(f, 2).dispenseStatus).toBe(2)
  })

  it('doctor: the stays in hospital; pharmacy and day only with the pharmacy choice shown', () => {
    const f = filter({ pharmacyId: '5' })
    expect(doctorTreeQuery(f, false)).toEqual({ inpatientStatus: 1, pageNum: 1, pageSize: 999 })
    expect(doctorTreeQuery(f, true)).toMatchObject({ pharmacyId: 5, date: '2026-12-15' })
  })

  it.each([
    [1, { isWaitAudit: true }],
    [2, { isWaitAudit: false, executeStatus: 101 }],
    [3, { isWaitAudit: false, executeStatus: 102 }],
  ])('pharmacy tab %s', (tab, expected) => {
    const query = pharmacyTreeQuery(filter({ tab, pharmacyId: '5' }))
    expect(query).toEqual({ pharmacyId: 5, executeDate: '2026-12-15', ...expected })
  })
})

describe('patient nodes', () => {
  it('a pharmacy-station child without a ward name is grouped under its ward', () => {
    const patients = pharmacyTreePatients([
      {
        wardName: '一病区',
        children: [
          { id: 1, patientName: '甲' },
          { id: 2, wardName: '二病区' },
        ],
      },
      { wardName: '三病区', children: [{ inpatientId: 3 }] },
      { children: [{ patientId: 4 }] },
    ])
    expect(patients.map((p) => [p.id, p.wardName])).toEqual([
      [1, '一病区'],
      [2, '二病区'],
      [3, '三病区'],
      [4, ''],
    ])
    expect(groupByWard(patients).map((g) => [g.wardName, g.children.length])).toEqual([
      ['一病区', 1],
      ['二病区', 1],
      ['三病区', 1],
      ['其他病区', 1],
    ])
  })

  it('takes the person from patientDetail, the age from a birthday, the ward from its record', () => {
    const node = toPatientNode({
      id: 9,
      patientName: '别名',
      patientDetail: { name: '本名', gender: 2, birthday: '2025-12-15' },
      ward: { wardName: '五病区' },
      deptName: '内科',
      diagName: '肺炎',
      paymentType: '310',
    })
    expect(node).toMatchObject({
      id: 9,
      patientName: '本名',
      gender: 2,
      age: '1岁',
      wardName: '五病区',
      departmentName: '内科',
      diagnosis: '肺炎',
      patientDetail: { name: '本名', insuranceType: '310' },
    })
    expect(toPatientNode({ id: 1, birthday: '199' }).age).toBe('')
  })

  it.each([
    [{ insuranceType: '390' }, '居民', 'insurance-resident'],
    [{ paymentType: '07' }, '自费', 'insurance-self'],
    [{ paymentType: '42' }, '42', 'insurance-default'],
    [{}, '-', 'insurance-default'],
  ])('insurance label of %o', (node, label, className) => {
    expect(insuranceLabel(node)).toEqual({ label, className })
  })
})
