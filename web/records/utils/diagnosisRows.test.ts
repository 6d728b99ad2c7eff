import { describe, expect, it } from 'vitest'
import {
  diagnosisRowClass,
  sortChineseRows,
  toChineseRow,
  toOperationRow,
  toWesternRow,
} from '@/records/utils/diagnosisRows'

describe('diagnosis rows', () => {
  it('reads western rows: labels, flags and the report state only of infectious rows', () => {
    const reported = toWesternRow({
      id: 7,
      diagnosisName: '肺结核',
      icdCode: 'A15',
      primaryFlag: 1,
      admissionCondition: 2,
      infectiousFlag: 1,
      infectiousType: 1,
      reportStatus: 1,
      diagnosisTime: '2026-12-01 08:30:00',
    })
    expect(reported).toMatchObject({
      id: 7,
      category: '西医诊断',
      primaryFlag: '是',
      admissionCondition: '临床未确定',
      infectionFlag: '是',
      reportStatus: '已上报',
      diagnosisDate: '2026-12-01 08:30:00',
    })
    const plain = toWesternRow({ id: 8, diagnosisName: '高血压', infectiousFlag: 0, reportStatus: 1 })
    expect(plain).toMatchObject({
      primaryFlag: '否',
      admissionCondition: '无',
      infectionFlag: '否',
      reportStatus: '',
    })
    expect(toWesternRow({ infectiousFlag: '1' }).reportStatus).toBe('未上报')
    expect(diagnosisRowClass(reported)).toBe('diagnosis-row--infectious')
    expect(diagnosisRowClass(toWesternRow({ primaryFlag: 1 }))).toBe('diagnosis-row--primary')
    expect(diagnosisRowClass(plain)).toBe('')
  })

  it('lists the Chinese disease first and names syndromes 中医症候 / 主证', () => {
    const rows = sortChineseRows(
      [
        { id: 1, diagnosisName: '肝郁气滞证', diagnosisType: 2 },
        { id: 2, diagnosisName: '胃脘痛', diagnosisType: 1, admissionCondition: '1' },
      ].map(toChineseRow),
    )
    expect(rows.map((r) => [r.name, r.category, r.diagnosisType, r.admissionCondition])).toEqual([
      ['胃脘痛', '中医疾病', '主病', '有'],
      ['肝郁气滞证', '中医症候', '主证', '无'],
    ])
    expect(diagnosisRowClass(rows[0])).toBe('diagnosis-row--primary')
  })

  it('names an operation by its diagnosis name when it has no operation name', () => {
    const row = toOperationRow({
      id: 3,
      diagnosisName: '阑尾切除术',
      primaryFlag: 1,
      surgeonName: '王医生',
      surgeonId: 5,
    })
    expect(row).toMatchObject({
      operationName: '阑尾切除术',
      primaryFlag: '是',
      surgeon: '王医生',
      surgeonId: 5,
    })
    expect(toOperationRow({ operationName: '清创术', diagnosisName: 'x' }).operationName).toBe('清创术')
  })
})
