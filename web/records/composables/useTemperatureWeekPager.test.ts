import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import { useTemperatureWeekPager } from '@/records/composables/useTemperatureWeekPager'
import { buildEmptySheet } from '@/records/utils/emptySheet'
import { rowKey } from '@/records/utils/sheetData'

const TODAY = '2026-12-20'
const pager = (admission: string) => useTemperatureWeekPager(ref(admission), () => TODAY)
const week = (p: ReturnType<typeof pager>) => [p.firstDay.value, p.lastDay.value, p.pageLabel.value]

describe('useTemperatureWeekPager', () => {
  it('admitted 10 days ago: the last 7 days as page 2 of 2, then the admission week', () => {
    const p = pager('2026-12-10 09:40:00')
    expect(week(p)).toEqual(['2026-12-14', TODAY, '第 2 / 2 周'])
    expect([p.prevDisabled.value, p.nextDisabled.value]).toEqual([false, true])
    p.prevWeek()
    expect(week(p)).toEqual(['2026-12-10', '2026-12-16', '第 1 / 2 周'])
    expect(p.prevDisabled.value).toBe(true)
    p.nextWeek()
    expect(week(p)).toEqual(['2026-12-14', TODAY, '第 2 / 2 周'])
  })

  it('never starts before the admission day and keeps 7 days when stepping forward', () => {
    const p = pager('2026-12-18')
    expect(week(p)).toEqual(['2026-12-18', TODAY, '第 1 / 1 周'])
    const long = pager('2026-11-20')
    long.pickRange('2026-11-22')
    expect(week(long)).toEqual(['2026-11-22', '2026-11-28', '第 2 / 5 周'])
    long.nextWeek()
    expect(week(long)).toEqual(['2026-11-29', '2026-12-05', '第 3 / 5 周'])
  })

  it('starts again when the admission date changes', async () => {
    const admission = ref('2026-12-01')
    const p = useTemperatureWeekPager(admission, () => TODAY)
    p.prevWeek()
    admission.value = '2026-12-17'
    await nextTick()
    expect(week(p)).toEqual(['2026-12-17', TODAY, '第 1 / 1 周'])
  })

  it('offers the days from the admission day to its 119th day after, and cuts long ranges to 7 days', () => {
    const p = pager('2026-09-01')
    expect(p.disabledDate(new Date(2026, 7, 31))).toBe(true)
    expect(p.disabledDate(new Date(2026, 8, 1))).toBe(false)
    expect(p.disabledDate(new Date(2026, 11, 29))).toBe(false)
    expect(p.disabledDate(new Date(2026, 11, 30))).toBe(true)
    p.pickRange('2026-10-01', '2026-10-20')
    expect([p.firstDay.value, p.lastDay.value]).toEqual(['2026-10-01', '2026-10-07'])
    p.pickRange('2026-10-01', '2026-10-03')
    expect([p.firstDay.value, p.lastDay.value]).toEqual(['2026-10-01', '2026-10-03'])
    expect(pager('').pickerEnabled.value).toBe(false)
  })
})

describe('buildEmptySheet', () => {
  it('has a day per day of the range, 7 without an end, at least 1', () => {
    const sheet = buildEmptySheet('2026-12-30', '2027-01-02', '示例医院')
    expect(sheet.dates).toEqual(['2026-12-30', '2026-12-31', '2027-01-01', '2027-01-02'])
    expect(sheet.dayList).toEqual(['1', '2', '3', '4'])
    expect(sheet.breathingList).toHaveLength(24)
    expect(sheet.patientList.admissionDateTime).toBe('2026-12-30 08:30')
    expect(sheet.data.hspName).toBe('示例医院')
    expect(sheet.dayMap[rowKey('大便次数', '次')]).toEqual(['', '', '', ''])
    expect(buildEmptySheet('2026-12-10', undefined, '').dates).toHaveLength(7)
    expect(buildEmptySheet('2026-12-10', '2026-12-01', '').dates).toEqual(['2026-12-10'])
  })
})
