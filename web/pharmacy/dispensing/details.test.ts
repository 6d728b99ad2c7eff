import { describe, expect, it } from 'vitest'
import {
  billTimeText,
  detailQuery,
  defaultFilters,
  financeClassOptions,
  pullRangeProblem,
  retailToDetailRow,
} from './details'

describe('the pull range', () => {
  it.each([
    [['2026-03-01', '2026-03-06'], null],
    [['2026-03-01', '2026-03-07'], '日期查询范围不能超过5天，请重新选择！'],
    [['2026-03-05', '2026-03-04'], '结束日期不能早于开始日期！'],
    [['2026-03-01', ''], '请选择起止日期！'],
    [['2026-02-30', '2026-03-01'], '选择的日期不合法！'],
  ])('%j gives %s', (range, problem) => {
    expect(pullRangeProblem(range)).toBe(problem)
  })
})

describe('a retail order as a detail row', () => {
  it('counts the code before each "*" and the plain entries', () => {
    const row = retailToDetailRow({ id: 'R3', traceCodes: 'a*1,b', status: 1, source: 'his', userName: '王' })
    expect(row.traceCodeList).toEqual(['a', 'b'])
    expect(row).toMatchObject({ id: 'R3', patientName: '王', source: 'his', traceCodeStatusName: '已上传' })
  })
  it('names what it does not know', () => {
    const row = retailToDetailRow({ id: 'R4', traceCodes: ' , ', status: 7, source: 'x' })
    expect(row).toMatchObject({
      traceCodeList: [],
      source: 'local',
      traceCodeStatusName: '未知',
      dispenseStatus: 0,
    })
  })
  it.each([
    [[2026, 3, 5, 9, 30], '2026-03-05 09:30:00'],
    [[2026, 3, 5], '2026-03-05 00:00:00'],
    [[2026, 3], '-'],
    ['2026-03-05', '-'],
  ])('bill time %j reads %s', (time, text) => {
    expect(billTimeText(time)).toBe(text)
  })
})

describe('the list query', () => {
  it('sends only what is set, the keyword trimmed and the upload state as a number', () => {
    const f = { ...defaultFilters(), dateRange: ['2026-03-01', '2026-03-02'] as [string, string] }
    f.keyword = '  张三 '
    f.uploadStatus = '0'
    expect(detailQuery(f, 2, 20)).toEqual({
      pageNum: 2,
      pageSize: 20,
      keyword: '张三',
      uploadStatus: 0,
      startDate: '2026-03-01',
      endDate: '2026-03-02',
    })
  })
})

describe('the finance classes', () => {
  const tree = [
    { dictName: '药品', children: [{ dictName: '西药' }, { dictName: '中成药' }] },
    { dictName: '耗材', children: [{ dictName: '医用耗材' }] },
    { dictName: '医疗服务', children: [{ dictName: '检查' }] },
  ]
  it('are the children of the drug and consumable roots, the category’s only when one is chosen', () => {
    expect(financeClassOptions(tree, '').map((o) => o.value)).toEqual(['西药', '中成药', '医用耗材'])
    expect(financeClassOptions(tree, '2').map((o) => o.value)).toEqual(['医用耗材'])
  })
})
