import { describe, expect, it } from 'vitest'
import {
  buildRows,
  checkForm,
  emptyForm,
  fillForm,
  readOffset,
  rowIndexOfHour,
  toRecord,
  type VitalRow,
} from './vitalForm'
import { toListRow } from './vitalList'

const DAY = '2026-12-10'
const form = (over: Record<string, unknown> = {}) => ({
  ...emptyForm(7, '2026-12-01 09:00:00', DAY),
  ...over,
})
const rowAt = (rows: VitalRow[], hour: number) => rows.find((r) => r.hour === hour)!

describe('the time grid', () => {
  it.each([
    ['7', 3],
    ['abc', 0],
    [null, 0],
    ['-2', 0],
    ['2', 2],
  ])('a stored start hour %s is used as %i', (stored, offset) => expect(readOffset(stored)).toBe(offset))

  it('a new start hour keeps the values of the labels that remain', () => {
    const rows = buildRows(0)
    rowAt(rows, 4).pulse = '80'
    expect(buildRows(2, rows).some((r) => r.pulse)).toBe(false)
    expect(rowAt(buildRows(0, rows), 4).pulse).toBe('80')
    expect(buildRows(2).map((r) => r.label)).toEqual(['2时', '6时', '10时', '14时', '18时', '22时'])
  })

  it.each([
    [3, 2, 0],
    [5, 2, 0],
    [6, 2, 1],
    [23, 2, 5],
    [1, 2, 5],
    [0, 0, 0],
    [21, 0, 5],
  ])('an event at %i o’clock with start hour %i is in row %i', (hour, offset, row) =>
    expect(rowIndexOfHour(hour, offset)).toBe(row),
  )
})

describe('filling from a stored day and sending it back', () => {
  const stored = {
    id: 31,
    admissionId: 7,
    recordDate: DAY,
    admissionDay: 10,
    startHour: 2,
    weight: -1,
    skinTestDrug: '1',
    skinTestResult: '2',
    intakeType: '4',
    intakeValue: 500,
    intakeUnit: 'ml',
    executeNurseId: 5,
    executeNurse: '李晓梅',
    vitalList: [
      { id: 3, measureTime: `${DAY} 06:00:00`, measureStatus: '0', pulse: 80, tempAxillary: -1 },
      { id: 4, measureTime: `${DAY} 07:00:00`, measureStatus: '0', pulse: 90 },
    ],
    eventList: [
      { eventType: 3, eventTime: `${DAY} 03:40:00` },
      { eventType: 1, eventTime: `${DAY} 23:05:00` },
      { eventType: 9, eventTime: null, remark: '外院转来' },
    ],
  }

  it('places measurements by their hour and events by the four hours that hold their time', () => {
    const { form: f, rows } = fillForm(stored, form())
    expect(f.startHour).toBe(2)
    expect(f.weight).toBe('卧床')
    expect(rowAt(rows, 6)).toMatchObject({ id: 3, pulse: '80', tempAxillary: '不升' })
    // 07:00 is not an hour of the grid: not shown.
    expect(rows.filter((r) => r.pulse === '90')).toEqual([])
    expect(rowAt(rows, 2)).toMatchObject({ eventType: '3', eventTime: '03:40' })
    expect(rowAt(rows, 22)).toMatchObject({ eventType: '1', eventTime: '23:05' })
  })

  it('sends events at the hour and minute picked, values as numbers and the chosen nurse', () => {
    const { form: f, rows } = fillForm(stored, form())
    const sent = toRecord(f, rows)
    expect(sent.eventList).toEqual([
      { admissionId: 7, eventType: 3, eventTime: `${DAY} 03:40:00`, remark: '' },
      { admissionId: 7, eventType: 9, eventTime: null, remark: '外院转来' },
      { admissionId: 7, eventType: 1, eventTime: `${DAY} 23:05:00`, remark: '' },
    ])
    expect(sent).toMatchObject({
      id: 31,
      weight: -1,
      executeNurseId: '5',
      executeNurse: '李晓梅',
      startHour: 2,
    })
    expect(sent).toMatchObject({ intakeType: '4', intakeValue: 500, outputValue: '', skinTestResult: '2' })
    expect(sent.vitalList).toEqual([
      expect.objectContaining({
        id: 3,
        measureTime: `${DAY} 06:00:00`,
        pulse: 80,
        tempAxillary: -1,
        tempOral: null,
      }),
    ])
  })

  it('two events in one four-hour span both show and are sent back; beyond six rows none is lost', () => {
    const two = {
      ...stored,
      eventList: [
        { eventType: 5, eventTime: `${DAY} 05:10:00` },
        { eventType: 3, eventTime: `${DAY} 03:40:00` },
      ],
    }
    const { form: f, rows } = fillForm(two, form())
    expect(rowAt(rows, 2)).toMatchObject({ eventType: '3', eventTime: '03:40' })
    expect(rowAt(rows, 6)).toMatchObject({ eventType: '5', eventTime: '05:10' })
    const times = (r: Record<string, unknown>) =>
      (r.eventList as { eventTime: string }[]).map((e) => e.eventTime).sort()
    expect(times(toRecord(f, rows))).toEqual([`${DAY} 03:40:00`, `${DAY} 05:10:00`])

    const many = Array.from({ length: 7 }, (_, i) => ({
      eventType: 9,
      eventTime: null,
      remark: `说明${i}`,
    }))
    const full = fillForm({ ...stored, eventList: [...many, ...two.eventList] }, form())
    expect(full.rows.every((r) => r.eventType !== '')).toBe(true)
    const sent = toRecord(full.form, full.rows).eventList as Record<string, unknown>[]
    expect(sent).toHaveLength(9)
    expect(
      sent
        .map((e) => e.remark)
        .filter(Boolean)
        .sort(),
    ).toEqual(many.map((e) => e.remark))
  })

  it('a row marked 外出 is sent with its status and no values', () => {
    const rows = buildRows(0)
    Object.assign(rowAt(rows, 8), { measureStatus: '1', pulse: '250' })
    expect(checkForm(form(), rows, true, '2026-12-01').error).toBeUndefined()
    expect(toRecord(form(), rows).vitalList).toEqual([
      expect.objectContaining({ measureTime: `${DAY} 08:00:00`, measureStatus: '1', pulse: null }),
    ])
  })

  it('lists the day with its labels', () => {
    const row = toListRow({ ...stored, systolicPressure1: 120, diastolicPressure1: 80, bloodPressure2: '' })
    expect(row).toMatchObject({
      event: '3,1,9',
      weight: '卧床',
      bloodPressure1: '120/80',
      bloodPressure2: '',
      intake: '500ml',
      allergyDrug: '青霉素',
      allergyResult: '阳性+',
      nurse: '李晓梅',
    })
  })
})

describe('the save check', () => {
  const withRow = (values: Partial<VitalRow>) => {
    const rows = buildRows(2)
    Object.assign(rowAt(rows, 6), values)
    return rows
  }
  it.each([
    [{ pulse: '29' }, '脉搏(6时)范围:30-200次/分'],
    [{ pulse: '200' }, undefined],
    [{ breathing: '7' }, '呼吸(6时)范围:8-60次/分'],
    [{ breathing: '60' }, undefined],
    [{ tempOral: '43.1' }, '口表(6时)范围:34-43℃'],
    [{ tempAnal: '33.9' }, '肛表(6时)范围:34-43℃'],
    [{ tempAxillary: '不升' }, undefined],
    [{ heartRate: '400', painScore: '12' }, undefined],
  ])('a row with %o gives %s', (values, error) =>
    expect(checkForm(form(), withRow(values), false, '2026-12-01').error).toBe(error),
  )

  it.each([
    [{ recordDate: '' }, '请先选择记录日期'],
    [{ admissionId: '' }, '缺少住院记录 ID,请选择患者'],
    [{ systolicPressure2: '181' }, '收缩压2范围:30-180mmHg'],
    [{ height: '251' }, '身高范围:30-250cm'],
    [{ weight: '501' }, '体重范围:0-500kg'],
    [{ weight: '卧床' }, undefined],
  ])('a form with %o gives %s', (over, error) =>
    expect(checkForm(form(over), buildRows(0), false, '2026-12-01').error).toBe(error),
  )

  it('a new day on the admission day without a pressure is saved with a reminder', () => {
    const check = checkForm(form({ recordDate: '2026-12-01' }), buildRows(0), true, '2026-12-01 09:00:00')
    expect(check).toEqual({ warning: '入院当日建议测量并填写血压' })
  })
})
