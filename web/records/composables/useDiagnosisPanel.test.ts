import { describe, expect, it, vi, beforeEach } from 'vitest'
import { reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'

const api = vi.hoisted(() => ({
  getAllDiagnoses: vi.fn(),
  getNursingAllDiagnoses: vi.fn(),
  getDiagnosisRecordDetail: vi.fn(),
  listDiagnoses: vi.fn(),
  listOperations: vi.fn(),
  addDiagnosisBatch: vi.fn(),
  updateDiagnosis: vi.fn(),
  deleteDiagnosis: vi.fn(),
  reportDiagnosis: vi.fn(),
  revokeDiagnosisReport: vi.fn(),
  addOperationBatch: vi.fn(),
  updateOperation: vi.fn(),
  deleteOperation: vi.fn(),
}))
vi.mock('@/orders/api/clinical', async () => ({
  ...api,
  normalizeDiagnosisAll: (await import('@/orders/utils/diagnosisAll')).normalizeDiagnosisAll,
}))

import { useDiagnosisPanel } from './useDiagnosisPanel'
import { useDiagnosisActions } from './useDiagnosisActions'
import { useOperationActions } from './useOperationActions'

const ok = (result: unknown = null) => ({ code: 200, message: '', result })
const overview = (name: string) =>
  ok({
    record: { id: 1, chiefComplaint: name },
    western: [{ id: 2, diagnosisName: name }],
    chinese: [],
    operations: [],
  })

function held() {
  let answer!: (value: unknown) => void
  const promise = new Promise((resolve) => (answer = resolve))
  return { promise, answer }
}

function panelOf(admissionId: number | string | null, apiSource = '') {
  const props = reactive({ admissionId, apiSource })
  const panel = useDiagnosisPanel(props)
  return { props, panel }
}

beforeEach(() => vi.clearAllMocks())

describe('the diagnosis panel state', () => {
  it('opens the sections that have content and disables their buttons', async () => {
    api.getAllDiagnoses.mockResolvedValueOnce(overview('头痛'))
    const { panel } = panelOf(5)
    panel.changeAdmission()
    await vi.waitFor(() => expect(panel.westernRows.value).toHaveLength(1))
    expect(panel.openSections.value).toEqual(['admission', 'western'])
    expect(panel.hasContent.value).toMatchObject({ admission: true, western: true, chinese: false })
  })

  it('drops a late overview of the stay shown before', async () => {
    const first = held()
    api.getAllDiagnoses.mockReturnValueOnce(first.promise).mockResolvedValueOnce(overview('乙'))
    const { props, panel } = panelOf(1)
    panel.changeAdmission()
    props.admissionId = 2
    panel.changeAdmission()
    await vi.waitFor(() => expect(panel.westernRows.value[0]?.name).toBe('乙'))
    first.answer(overview('甲'))
    await first.promise
    await Promise.resolve()
    expect(panel.westernRows.value.map((r) => r.name)).toEqual(['乙'])
    expect(panel.record.value).toMatchObject({ chiefComplaint: '乙' })
  })

  it('a failed overview leaves everything empty', async () => {
    api.getAllDiagnoses.mockResolvedValueOnce({ code: 500, message: 'x', result: null })
    const { panel } = panelOf(1)
    panel.changeAdmission()
    await Promise.resolve()
    await Promise.resolve()
    expect(panel.openSections.value).toEqual([])
    expect(panel.westernRows.value).toEqual([])
  })

  it('a nurse reads through the nursing station, and reloads a list through the overview', async () => {
    api.getNursingAllDiagnoses.mockResolvedValue(overview('甲'))
    const { panel } = panelOf(3, 'nurse')
    panel.changeAdmission()
    await panel.reload('western')
    expect(api.getAllDiagnoses).not.toHaveBeenCalled()
    expect(api.listDiagnoses).not.toHaveBeenCalled()
    expect(api.getNursingAllDiagnoses).toHaveBeenCalledTimes(2)
  })

  it('reads the record once per admission when its section first opens', async () => {
    api.getAllDiagnoses.mockResolvedValue(ok({}))
    api.getDiagnosisRecordDetail.mockResolvedValue(ok({ id: 9, recordType: 2 }))
    const { panel } = panelOf(4)
    panel.changeAdmission()
    await panel.toggleSection('admission')
    await panel.toggleSection('admission')
    await panel.toggleSection('admission')
    expect(api.getDiagnosisRecordDetail).toHaveBeenCalledTimes(1)
    expect(panel.record.value).toMatchObject({ id: 9 })
  })
})

describe('the Chinese diagnosis rules', () => {
  const disease = { diagnoseCode: 'BNP', diagnoseName: '胃脘痛' }
  const syndrome = { diagnoseCode: 'ZBG', diagnoseName: '肝郁气滞证' }

  it('adds the disease, then its syndromes with their type and flag; a second disease is refused', async () => {
    const warn = vi.spyOn(ElMessage, 'warning')
    const { panel } = panelOf(6)
    const actions = useDiagnosisActions(panel, () => 6)
    await actions.addChinese([syndrome], 'syndrome')
    expect(warn).toHaveBeenLastCalledWith('请先添加中医诊断')
    expect(api.addDiagnosisBatch).not.toHaveBeenCalled()

    api.addDiagnosisBatch.mockResolvedValue(ok())
    api.listDiagnoses.mockResolvedValueOnce(
      ok([{ id: 1, diagnosisName: '胃脘痛', icdCode: 'BNP', diagnosisType: 1 }]),
    )
    await actions.addChinese([disease], 'disease')
    expect(api.addDiagnosisBatch).toHaveBeenLastCalledWith(
      { admissionId: 6, diagCategory: 2, diagStage: 2 },
      [{ diagnosisName: '胃脘痛', icdCode: 'BNP', diagnosisType: 1, primaryFlag: 1 }],
    )
    expect(api.listDiagnoses).toHaveBeenLastCalledWith({ admissionId: 6, diagCategory: 2 })

    await actions.addChinese([disease], 'disease')
    expect(warn).toHaveBeenLastCalledWith('中医诊断只能添加一条')

    api.listDiagnoses.mockResolvedValueOnce(ok([]))
    await actions.addChinese([syndrome], 'syndrome')
    expect(api.addDiagnosisBatch).toHaveBeenLastCalledWith(expect.anything(), [
      { diagnosisName: '肝郁气滞证', icdCode: 'ZBG', diagnosisType: 2, primaryFlag: 0 },
    ])
  })

  it('a failed save takes the unsaved rows out again', async () => {
    const { panel } = panelOf(6)
    api.addDiagnosisBatch.mockResolvedValueOnce({ code: 500, message: '编码不存在', result: null })
    const error = vi.spyOn(ElMessage, 'error')
    await useDiagnosisActions(panel, () => 6).addChinese([disease], 'disease')
    expect(error).toHaveBeenLastCalledWith('编码不存在')
    expect(panel.chineseRows.value).toEqual([])
  })

  it('a change sends the condition as a number and, for a Chinese row, no main flag', async () => {
    const { panel } = panelOf(6)
    api.updateDiagnosis.mockResolvedValue(ok())
    api.listDiagnoses.mockResolvedValue(ok([]))
    const actions = useDiagnosisActions(panel, () => 6)
    const row = { id: 3, name: 'x', code: 'y' } as never
    await actions.update(row, { admissionCondition: '3', primaryFlag: '1' }, 1)
    expect(api.updateDiagnosis).toHaveBeenLastCalledWith(3, 6, {
      admissionCondition: 3,
      primaryFlag: 1,
      diagCategory: 1,
      diagStage: 2,
    })
    await actions.update(row, { admissionCondition: '', primaryFlag: '1' }, 2)
    expect(api.updateDiagnosis).toHaveBeenLastCalledWith(3, 6, {
      admissionCondition: 1,
      diagCategory: 2,
      diagStage: 2,
    })
  })

  it('reporting asks under its own title and button', async () => {
    const confirm = vi.spyOn(ElMessageBox, 'confirm').mockResolvedValue('confirm' as never)
    api.reportDiagnosis.mockResolvedValue(ok())
    api.listDiagnoses.mockResolvedValue(ok([]))
    const { panel } = panelOf(6)
    await useDiagnosisActions(panel, () => 6).report({ id: 4, name: '肺结核' } as never)
    expect(confirm).toHaveBeenCalledWith(
      '确认将"肺结核"上报？上报后状态将变更为已上报。',
      '传染病上报确认',
      expect.objectContaining({ confirmButtonText: '确认上报', type: 'warning' }),
    )
    expect(api.reportDiagnosis).toHaveBeenCalledWith(4, 6, { diagCategory: 1, diagStage: 2 })
  })
})

describe('the operation list', () => {
  it('the first of two operations added to an empty list is the main one; a later one is not', async () => {
    const { panel } = panelOf(8)
    api.addOperationBatch.mockResolvedValue(ok())
    api.listOperations.mockResolvedValueOnce(ok([{ id: 1, operationName: '甲', primaryFlag: 1 }]))
    const ops = useOperationActions(panel, () => 8)
    await ops.add([
      { diagnoseCode: 'A', diagnoseName: '甲' },
      { diagnoseCode: 'B', diagnoseName: '乙' },
    ])
    expect(api.addOperationBatch.mock.calls[0][1].map((o: { primaryFlag: string }) => o.primaryFlag)).toEqual(
      ['1', '0'],
    )
    await ops.add([{ diagnoseCode: 'C', diagnoseName: '丙' }])
    expect(api.addOperationBatch.mock.calls[1][1][0]).toMatchObject({ operationName: '丙', primaryFlag: '0' })
  })

  it('a save names the doctors by the option with their name, and refuses a row no longer listed', async () => {
    const { panel } = panelOf(8)
    api.listOperations.mockResolvedValue(ok([{ id: 5, operationName: '甲' }]))
    await panel.reload('operation')
    const row = panel.operationRows.value[0]
    api.updateOperation.mockResolvedValue(ok())
    const ops = useOperationActions(panel, () => 8)
    const doctors = [{ label: '王医生', value: '11', jobName: '医生' }]
    const form = {
      operationLevel: '2',
      surgeonName: '王医生',
      assist1Name: '李某',
      assist2Name: '',
      healingGrade: '',
      anesthesiaType: '',
      anesthesiaDoctor: '',
      primaryFlag: '是' as const,
    }
    expect(await ops.save(row, form, doctors)).toBe(true)
    expect(api.updateOperation).toHaveBeenCalledWith(
      5,
      8,
      expect.objectContaining({
        primaryFlag: 1,
        surgeonId: 11,
        assist1Id: undefined,
        anesthesiaType: undefined,
      }),
    )
    const warn = vi.spyOn(ElMessage, 'warning')
    expect(await ops.save(row, form, doctors)).toBe(false)
    expect(warn).toHaveBeenLastCalledWith('未找到对应的手术记录')
  })
})
