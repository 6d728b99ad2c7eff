import { beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { ElMessage } from 'element-plus'
import { flushPromises } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  pageNursingTemperature: vi.fn(),
  pageDoctorTemperature: vi.fn(),
  getNursingTemperatureChart: vi.fn(),
  getDoctorTemperatureChart: vi.fn(),
  getNursingTemperatureRecord: vi.fn(),
  getDoctorTemperatureRecord: vi.fn(),
  createTemperatureRecord: vi.fn(),
  updateTemperatureRecord: vi.fn(),
  deleteTemperatureRecord: vi.fn(),
}))
vi.mock('@/orders/api/clinical', () => api)
const lookup = vi.hoisted(() => ({ getUserList: vi.fn() }))
vi.mock('@/shell/api/lookup', () => lookup)

import { useVitalSignsPanel } from './useVitalSignsPanel'
import { useVitalSignsEdit } from './useVitalSignsEdit'
import { VITAL_SIGNS_OFFSET_KEY } from '@/records/constants/temperature'

const patient = { id: 7, admissionId: 7, admissionDate: '2026-12-01 09:00:00' }
const answer = (result: unknown) => ({ code: 200, message: '', result })
const refused = (message: string) => ({ code: 400, message, result: null })

beforeEach(() => {
  vi.clearAllMocks()
  localStorage.clear()
  api.pageNursingTemperature.mockResolvedValue(
    answer({ list: [{ id: 1, recordDate: '2026-12-02' }], total: 1 }),
  )
  api.getNursingTemperatureChart.mockResolvedValue(answer({ days: [{ date: '2026-12-02', points: [] }] }))
  lookup.getUserList.mockResolvedValue(
    answer([
      { id: 4, userName: '王建国', jobName: '医生' },
      { id: 5, userName: '李晓梅', jobName: '护士' },
      { id: 6, userName: '周雨桐', jobName: '护士' },
    ]),
  )
})

describe('the panel', () => {
  it('asks a week’s chart once, and again after a save or a delete', async () => {
    const panel = useVitalSignsPanel(patient, true)
    await flushPromises()
    expect(api.pageNursingTemperature).toHaveBeenCalledWith({ admissionId: 7, pageNum: 1, pageSize: 20 })
    expect(panel.rows.value.map((r) => r.date)).toEqual(['2026-12-02'])

    panel.mode.value = 'view'
    await flushPromises()
    panel.mode.value = 'print'
    await flushPromises()
    expect(api.getNursingTemperatureChart).toHaveBeenCalledTimes(1)
    expect(panel.sheet.value.dates).toEqual(['2026-12-02'])

    await panel.refresh()
    expect(api.getNursingTemperatureChart).toHaveBeenCalledTimes(2)
    expect(api.pageNursingTemperature).toHaveBeenCalledTimes(2)
  })

  it('a failed chart gives the blank week; others read the doctor station', async () => {
    api.getDoctorTemperatureChart.mockResolvedValue(refused('读取失败'))
    api.pageDoctorTemperature.mockResolvedValue(refused('读取失败'))
    const panel = useVitalSignsPanel(patient, false)
    panel.mode.value = 'view'
    await flushPromises()
    expect(api.pageNursingTemperature).not.toHaveBeenCalled()
    expect(panel.rows.value).toEqual([])
    expect(panel.sheet.value.dates).toHaveLength(7)
  })
})

describe('the entry dialog', () => {
  function dialog() {
    const onSaved = vi.fn()
    const edit = useVitalSignsEdit({ patient, nurse: true, onSaved })
    return { edit, onSaved }
  }

  it('sends the chosen nurse of the shift with her id, then reports the save', async () => {
    api.createTemperatureRecord.mockResolvedValue(answer(null))
    const { edit, onSaved } = dialog()
    await edit.open({ defaultDay: '2026-12-03' })
    expect(edit.form.executeNurseId).toBe('5')
    edit.chooseNurse('6')
    edit.rows.value[2].pulse = '80'
    expect(await edit.save()).toBe(true)
    expect(api.createTemperatureRecord).toHaveBeenCalledWith(
      expect.objectContaining({ executeNurseId: '6', executeNurse: '周雨桐', recordDate: '2026-12-03' }),
    )
    expect(onSaved).toHaveBeenCalledTimes(1)
    expect(edit.visible.value).toBe(false)
  })

  it('keeps the dialog open with the server’s refusal, and sends nothing over the limits', async () => {
    const error = vi.spyOn(ElMessage, 'error')
    api.createTemperatureRecord.mockResolvedValue(refused('该日期已有体温记录'))
    const { edit, onSaved } = dialog()
    await edit.open({ defaultDay: '2026-12-03' })
    expect(await edit.save()).toBe(false)
    expect(error).toHaveBeenCalledWith('该日期已有体温记录')
    edit.rows.value[0].breathing = '61'
    await edit.save()
    expect(error).toHaveBeenLastCalledWith('呼吸(0时)范围:8-60次/分')
    expect(api.createTemperatureRecord).toHaveBeenCalledTimes(1)
    expect(onSaved).not.toHaveBeenCalled()
    expect(edit.visible.value).toBe(true)
  })

  it('a new day starts at the stored start hour and stores a change at once', async () => {
    localStorage.setItem(VITAL_SIGNS_OFFSET_KEY, '7')
    const { edit } = dialog()
    await edit.open()
    expect(edit.rows.value[0].label).toBe('3时')
    edit.changeOffset(1)
    await nextTick()
    expect(localStorage.getItem(VITAL_SIGNS_OFFSET_KEY)).toBe('1')
    expect(edit.rows.value.map((r) => r.hour)).toEqual([1, 5, 9, 13, 17, 21])
  })

  it('an edit is filled from the detail; with a failed detail, from the list’s full row', async () => {
    const warning = vi.spyOn(ElMessage, 'warning')
    api.getNursingTemperatureRecord.mockResolvedValueOnce(
      answer({ id: 9, recordDate: '2026-12-04', startHour: 2 }),
    )
    const { edit } = dialog()
    await edit.open({ record: { id: 9 } })
    expect(edit.title.value).toBe('编辑体温记录')
    expect(edit.form.recordDate).toBe('2026-12-04')
    expect(edit.rows.value[0].label).toBe('2时')

    api.getNursingTemperatureRecord.mockResolvedValueOnce(refused('读取失败'))
    await edit.open({ record: { id: 9, recordDate: '2026-12-05' } })
    expect(edit.form.recordDate).toBe('2026-12-05')
    expect(warning).toHaveBeenCalledWith('详情加载失败，使用列表数据回填')
  })
})
