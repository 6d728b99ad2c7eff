import { describe, expect, it } from 'vitest'
import { rowKey, toSheetData } from '@/records/utils/sheetData'
import { SessionKey, setSessionItem } from '@/shell/session'
import { computePostOpDays, formatEventText, formatSheetDateLabels, slotOf } from '@/records/utils/sheetDays'
import type { ChartAnswer, ChartDay } from '@/records/types'

const week = (first = 10, n = 7): ChartDay[] =>
  Array.from({ length: n }, (_, i) => ({ date: `2026-12-${first + i}`, admissionDay: i + 1, points: [] }))

describe('slots', () => {
  it.each([
    [1, 2],
    [2, 2],
    [3, 6],
    [13, 14],
    [22, 22],
    [23, 22],
    [0, 2],
  ])('hour %i belongs to the %i o’clock slot', (hour, slot) => expect(slotOf(hour)).toBe(slot))

  it('places readings at 01:00 and 02:00 in slot 2, 23:10 in slot 22, with the slot hour as time', () => {
    const days = week(10, 1)
    days[0].points = [
      { measureTime: '2026-12-10 01:00:00', tempAxillary: 36.5 },
      { measureTime: '2026-12-10 02:00:00', tempOral: 36.7 },
      { measureTime: '2026-12-10 23:10:00', tempAnal: 37.1, breathing: 18 },
    ]
    const { pointTime, breathingList } = toSheetData({ days }, '')
    expect(pointTime.wd.map((p) => [p.type, p.hour, p.measureTime])).toEqual([
      ['yw', 2, '2026-12-10 02:00:00'],
      ['kw', 2, '2026-12-10 02:00:00'],
      ['gw', 22, '2026-12-10 22:00:00'],
    ])
    expect(breathingList).toEqual(['', '', '', '', '', '18'])
  })
})

describe('computePostOpDays', () => {
  const dates = ['2026-12-20', '2026-12-21']
  const op = (day: string) => ({ eventType: 3, eventTime: `${day} 09:00:00` })

  it.each([
    ['two operations 3 and 10 days before', [op('2026-12-17'), op('2026-12-10')], ['3/10', '4/11']],
    ['one operation 15 days before', [op('2026-12-05')], ['', '']],
    ['the older one out of range', [op('2026-12-18'), op('2026-12-01')], ['2', '3']],
    ['an operation on the day itself', [op('2026-12-20')], ['', '1']],
    ['an operation without a time', [{ eventType: 3, eventTime: null }], ['', '']],
  ])('%s', (_, events, expected) => expect(computePostOpDays(dates, events)).toEqual(expected))

  it('goes before the answer’s own post-operative and post-partum days', () => {
    const days: ChartDay[] = [
      { date: '2026-12-20', postoperativeDay: 8, postpartumDay: 2 },
      { date: '2026-12-21', postoperativeDay: 0, postpartumDay: 3 },
      { date: '2026-12-22', postoperativeDay: 0, postpartumDay: 0 },
    ]
    const sheet = toSheetData({ days, events: [op('2026-12-21')] }, '')
    expect(sheet.dayOps).toEqual(['8', '3', '1'])
  })
})

describe('formatEventText', () => {
  it.each([
    [{ eventType: 1, eventTime: '2026-12-10 09:40:00' }, '入院于九时四十分'],
    [{ eventType: 1, eventTime: '2026-12-10 10:00:00' }, '入院于十时'],
    [{ eventType: 5, eventTime: '2026-12-10 14:05:00' }, '转入于十四时五分'],
    [{ eventType: 2, eventTime: '2026-12-10 10:10:00' }, '出院于十时十分'],
    [{ eventType: 4, eventTime: '2026-12-10 23:59:00' }, '分娩于二十三时五十九分'],
    [{ eventType: 7, eventTime: '2026-12-10 00:30:00' }, '死亡于零时三十分'],
    [{ eventType: 3, eventTime: '2026-12-10 08:00:00' }, '手术'],
    [{ eventType: 3, eventTime: '2026-12-10 08:00:00', remark: '阑尾切除' }, '阑尾切除'],
    [{ eventType: 9, remark: '外院转来' }, '外院转来'],
    [{ eventType: 9 }, '其他'],
    [{ eventType: 6 }, '转出'],
  ])('%o reads %s', (event, text) => expect(formatEventText(event)).toBe(text))
})

describe('formatSheetDateLabels', () => {
  it('shows the year on the admission day and at a new year, the month at the start and a new month', () => {
    const dates = ['2026-12-29', '2026-12-30', '2026-12-31', '2027-01-01', '2027-01-02']
    expect(formatSheetDateLabels(dates, '2026-12-30 08:30:00')).toEqual([
      '12-29',
      '2026-12-30',
      '31',
      '2027-01-01',
      '02',
    ])
    expect(formatSheetDateLabels(['2026-11-30', '2026-12-01', '2026-12-02'])).toEqual([
      '11-30',
      '12-01',
      '02',
    ])
  })
})

describe('toSheetData', () => {
  it('turns marks, cooling, statuses and the lists of a day into points', () => {
    const days = week(10, 1)
    days[0].points = [
      {
        measureTime: '2026-12-10 06:00:00',
        tempAxillary: 39.2,
        coolingTempAfter: 37.8,
        pulse: 110,
        painScore: 3,
      },
      { measureTime: '2026-12-10 10:00:00', tempOral: -1, heartRate: 96, breathing: 20, respirator: 1 },
      { measureTime: '2026-12-10 09:00:00', breathing: 22 },
      { measureTime: '2026-12-10 14:00:00', measureStatus: '1' },
      { measureTime: '2026-12-10 18:00:00', tempAxillary: 37, coolingTempAfter: -1, measureStatus: '0' },
    ]
    const { pointTime, breathingList } = toSheetData({ days }, '')
    expect(pointTime.wd.map((p) => [p.hour, p.value, p.phValue])).toEqual([
      [6, 39.2, undefined],
      [6, 39.2, 37.8],
      [18, 37, undefined],
    ])
    expect(pointTime.eventDatas.map((p) => [p.hour, p.value])).toEqual([
      [10, '不升'],
      [14, '外出'],
    ])
    expect(pointTime.pulse.map((p) => p.value)).toEqual([110])
    expect(pointTime.heartRate.map((p) => p.hour)).toEqual([10])
    expect(pointTime.painScore.map((p) => p.value)).toEqual([3])
    expect(pointTime.respiratorDatas.map((p) => p.hour)).toEqual([10])
    expect(breathingList[2]).toBe('20\n22')
  })

  it('places events by their time with the type label kept, and cuts the page after a death', () => {
    const answer: ChartAnswer = {
      days: week(10, 7),
      events: [
        { eventType: 1, eventTime: '2026-12-10 09:40:00' },
        { eventType: 7, eventTime: '2026-12-13 15:20:00' },
        { eventType: 1, eventTime: '2026-12-01 09:00:00' },
      ],
    }
    answer.days![5].points = [{ measureTime: '2026-12-15 06:00:00', tempOral: 37 }]
    answer.days![3].bloodPressure1 = '120/80'
    const sheet = toSheetData(answer, '')
    expect(sheet.dates).toEqual(['2026-12-10', '2026-12-11', '2026-12-12', '2026-12-13'])
    expect(sheet.pointTime.eventDatas).toMatchObject([
      {
        date: '2026-12-10',
        hour: 10,
        value: '入院于九时四十分',
        typeLabel: '入院',
        eventTime: '2026-12-10 09:40:00',
      },
      { date: '2026-12-13', hour: 18, value: '死亡于十五时二十分', typeLabel: '死亡' },
    ])
    expect(sheet.pointTime.wd).toEqual([])
    expect(sheet.breathingList).toHaveLength(24)
    expect(sheet.dayList).toEqual(['1', '2', '3', '4'])
    expect(sheet.dayMap[rowKey('血压', 'mmHg')]).toEqual(['', '', '', '120/80'])
  })

  it('fills the day rows, the units, the header data and the fallbacks', () => {
    const days: ChartDay[] = [
      { date: '2026-12-10 00:00:00', admissionDay: 0, bloodPressure: '118/76', weight: -1, oxygenFlag: '0' },
      {
        date: '2026-12-11',
        admissionDay: '',
        bloodPressure1: '120/80',
        bloodPressure2: '130/85',
        intakeValue: 1500,
        outputValue: 900,
        stoolValue: 'E',
        height: 170,
        oxygenFlag: '2',
        oxygenFlow: 3,
      },
    ]
    const sheet = toSheetData(
      { days, dayUnits: { intake: 'L' }, skinTestDrug: '青霉素', skinTestResult: '2', drugAllergy: '磺胺' },
      '示例医院',
    )
    expect(sheet.dates).toEqual(['2026-12-10', '2026-12-11'])
    expect(sheet.dayList).toEqual(['1', '1'])
    expect(sheet.beginDate).toBe('2026-12-10')
    expect(sheet.dayMap).toEqual({
      [rowKey('血压', 'mmHg')]: ['118/76', '120/80\n130/85'],
      [rowKey('总入量', 'L')]: ['', '1500'],
      [rowKey('总出量', 'ml')]: ['', '900'],
      [rowKey('大便次数', '次')]: ['', 'E'],
      [rowKey('体重', 'kg')]: ['卧床', ''],
      [rowKey('身高', 'cm')]: ['', '170'],
    })
    expect(sheet.data).toEqual({
      hspName: '示例医院',
      skinTestDrug: '青霉素',
      skinTestResult: '2',
      skinTestResultLabel: '阳性',
      drugAllergy: '磺胺',
      oxygenFlag: '2',
      oxygenFlagLabel: '面罩',
      oxygenFlow: '3',
    })
    // The skin-test drug by its code; 0 (无) or none is no skin test at all.
    for (const [code, name] of [
      ['1', '青霉素'],
      ['2', '头孢'],
      ['0', ''],
      ['', ''],
      [undefined, ''],
    ] as const)
      expect(toSheetData({ days, skinTestDrug: code }).data.skinTestDrug).toBe(name)
    expect(toSheetData({ days, hspName: '本院', beginDate: '2026-12-09' }, '示例医院')).toMatchObject({
      data: { hspName: '本院' },
      beginDate: '2026-12-09',
    })
  })

  it('takes the hospital name from the chosen institution when the answer has none', () => {
    setSessionItem(SessionKey.MERCHANT_SHOPS, { mechanismName: '机构名' })
    try {
      expect(toSheetData({ days: [] }).data.hspName).toBe('机构名')
    } finally {
      sessionStorage.clear()
    }
  })
})
