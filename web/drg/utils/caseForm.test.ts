import { describe, expect, it } from 'vitest'
import { fillFromIdCard, ID_CARD_PATTERN, renumberDiagnoses, renumberOperations, stayDays } from './caseForm'

describe('ID number', () => {
  it.each([
    ['330106198001011234', true],
    ['33010619800101123x', true],
    ['33010619800101123X', true],
    ['330106800101123', false], // the old 15-digit form has no check character
    ['030106198001011234', false], // first digit 0
    ['330106198013011234', false], // month 13
    ['330106198001321234', false], // day 32
    ['330106178001011234', false], // century 17
    ['33010619800101123Y', false],
    ['3301061980010112345', false],
  ])('%s matches: %s', (id, ok) => {
    expect(ID_CARD_PATTERN.test(id)).toBe(ok)
  })

  it('fills birth date, gender and age from a valid number, nothing from a bad one', () => {
    const fill = fillFromIdCard('330106198001011234')
    expect(fill).toMatchObject({ birthDate: '1980-01-01', gender: '1' })
    expect(fill?.age).toBeGreaterThanOrEqual(45)
    expect(fillFromIdCard('330106198001011224')?.gender).toBe('2')
    expect(fillFromIdCard('330106198013011234')).toBeNull()
  })
})

describe('renumbering', () => {
  it('keeps the old first row main when two are added; the new ones are 2 and 3', () => {
    const rows = renumberDiagnoses([
      { diagnosisCode: 'J18.900', diagnosisName: '肺炎', diagnosisNum: 1 },
      { diagnosisCode: 'E87.100', diagnosisName: '低钠血症' },
      { diagnosisCode: 'D64.900', diagnosisName: '贫血' },
    ])
    expect(
      rows.map((r) => [r.diagnosisCode, r.diagnosisNum, r.diagnosisCategory, r.primaryDiagnosisFlag]),
    ).toEqual([
      ['J18.900', 1, 'main_diagnosis', 1],
      ['E87.100', 2, 'diagnosis', 0],
      ['D64.900', 3, 'diagnosis', 0],
    ])
  })

  it('numbers operations with the first as the main one', () => {
    const rows = renumberOperations([
      { operationCode: 'A', operationName: 'a' },
      { operationCode: 'B', operationName: 'b' },
    ])
    expect(rows.map((r) => [r.operationNum, r.diagnosisCategory, r.sign])).toEqual([
      [1, 'main_surgical_operation', 1],
      [2, 'surgical_operation', 0],
    ])
  })
})

describe('stay', () => {
  it.each([
    ['2024-03-01 08:00:00', '2024-03-05 07:00:00', 3],
    ['2024-03-01 08:00:00', '2024-03-05 08:00:00', 4],
    ['2024-02-28 08:00:00', '2024-03-01 08:00:00', 2], // leap day
    ['2024-03-05 08:00:00', '2024-03-01 08:00:00', 0],
    ['', '2024-03-01 08:00:00', null],
  ])('%s to %s is %s days', (a, b, days) => {
    expect(stayDays(a, b)).toBe(days)
  })
})
