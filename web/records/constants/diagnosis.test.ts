import { describe, expect, it } from 'vitest'
import {
  admissionConditionCodes,
  admissionConditionLabels,
  admissionConditionOptions,
  getDrugClassLabel,
} from '@/records/constants/diagnosis'

describe('diagnosis code sets', () => {
  it('offers the four admission conditions both ways', () => {
    expect(admissionConditionOptions.map((o) => `${o.value}${o.label}`)).toEqual([
      '1有',
      '2临床未确定',
      '3情况不明',
      '4无',
    ])
    expect(admissionConditionCodes['情况不明']).toBe('3')
    expect(admissionConditionLabels['2']).toBe('临床未确定')
  })

  it.each([
    [0, '甲类'],
    ['1', '乙类'],
    [2, '丙类'],
    [3, '无'],
    ['', '无'],
    [null, '无'],
    [undefined, '无'],
  ])('names the class %s as %s', (value, label) => {
    expect(getDrugClassLabel(value)).toBe(label)
  })
})
