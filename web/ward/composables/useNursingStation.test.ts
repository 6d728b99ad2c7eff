import { describe, expect, it, vi, beforeEach } from 'vitest'
import { ElMessage } from 'element-plus'

const api = vi.hoisted(() => ({
  updateNursingPatient: vi.fn(),
  updateNursingStaff: vi.fn(),
  assignNursingBed: vi.fn(),
  changeNursingBed: vi.fn(),
  transferNursingPatient: vi.fn(),
}))
vi.mock('@/orders/api/clinical', () => api)

import { useNursingStation } from './useNursingStation'
import { emptyBasicInfo, emptyMedicalStaff } from '@/ward/utils/patientInfo'

function station(valid = true) {
  const frame = {
    refreshPatientDetail: vi.fn(async () => {}),
    patientListPanelRef: { handleRefresh: vi.fn() },
  }
  const panel = {
    validateVitalSigns: vi.fn(async () => valid),
    basicInfo: { ...emptyBasicInfo(), currentAddress: '杭州' },
    vitalSigns: { pulse: valid ? '80' : '200' },
    medicalStaff: { ...emptyMedicalStaff(), primaryNurseId: '5' },
  }
  const s = useNursingStation({
    panel: () => panel,
    frame: () => frame,
    doctors: () => [],
    nurses: () => [{ label: '李晓梅', value: '5' }],
  })
  s.hold({ id: 12, admissionId: 12, deptId: '2', wardId: '4' })
  return { s, frame }
}

const ok = { code: 200, message: '', result: null }
const refused = (message: string) => ({ code: 400, message, result: null })

describe('saving the information', () => {
  beforeEach(() => vi.clearAllMocks())

  it('vital signs out of range warn and send nothing', async () => {
    const warning = vi.spyOn(ElMessage, 'warning')
    await station(false).s.saveInfo()
    expect(warning).toHaveBeenCalledWith('请检查生命体征填写是否正确')
    expect(api.updateNursingPatient).not.toHaveBeenCalled()
    expect(api.updateNursingStaff).not.toHaveBeenCalled()
  })

  it('sends both updates; only the failed one is reported, and the detail is not read again', async () => {
    const error = vi.spyOn(ElMessage, 'error')
    api.updateNursingPatient.mockResolvedValueOnce(ok)
    api.updateNursingStaff.mockResolvedValueOnce(refused('责任护士须为本机构的护士'))
    const { s, frame } = station()
    await s.saveInfo()
    expect(api.updateNursingPatient.mock.calls[0][0]).toMatchObject({ id: 12, patientAddress: '杭州' })
    expect(api.updateNursingStaff.mock.calls[0][0]).toMatchObject({
      primaryNurseId: 5,
      primaryNurseName: '李晓梅',
    })
    expect(error.mock.calls).toEqual([['医护信息保存失败：责任护士须为本机构的护士']])
    expect(frame.refreshPatientDetail).not.toHaveBeenCalled()
  })

  it('both saved: 保存成功 and the detail read again; an exception says 保存失败', async () => {
    const success = vi.spyOn(ElMessage, 'success')
    api.updateNursingPatient.mockResolvedValueOnce(ok)
    api.updateNursingStaff.mockResolvedValueOnce(ok)
    const { s, frame } = station()
    await s.saveInfo()
    expect(success).toHaveBeenCalledWith('保存成功')
    expect(frame.refreshPatientDetail).toHaveBeenCalledWith(12)
    const error = vi.spyOn(ElMessage, 'error')
    api.updateNursingPatient.mockRejectedValueOnce(new Error('network'))
    api.updateNursingStaff.mockResolvedValueOnce(ok)
    await s.saveInfo()
    expect(error).toHaveBeenCalledWith('保存失败')
  })
})

describe('the bed moves', () => {
  beforeEach(() => vi.clearAllMocks())

  it('a refused change shows the server message and ends the loading; a transfer closes and refreshes', async () => {
    const { s, frame } = station()
    const modal = { setConfirmLoading: vi.fn(), closeAll: vi.fn() }
    const error = vi.spyOn(ElMessage, 'error')
    api.changeNursingBed.mockResolvedValueOnce(refused('A401病房07床已被占用，请重新选择'))
    const bed = {
      bedId: 9,
      building: 'A',
      floor: '4',
      roomNo: 'A401',
      roomId: '1',
      bedNo: '07',
      bedRemark: '',
    }
    await s.changeBed(bed, modal)
    expect(api.changeNursingBed.mock.calls[0][0]).toMatchObject({
      admissionId: 12,
      deptId: 2,
      wardId: 4,
      bedId: 9,
    })
    expect(error).toHaveBeenCalledWith('A401病房07床已被占用，请重新选择')
    expect(modal.setConfirmLoading).toHaveBeenLastCalledWith(false)
    expect(modal.closeAll).not.toHaveBeenCalled()

    api.transferNursingPatient.mockResolvedValueOnce(ok)
    await s.transfer({ targetDeptId: 3, targetWardId: 6 }, modal)
    expect(api.transferNursingPatient).toHaveBeenCalledWith({ admissionId: 12, deptId: 3, wardId: 6 })
    expect(modal.closeAll).toHaveBeenCalled()
    expect(frame.refreshPatientDetail).toHaveBeenCalled()
  })
})
