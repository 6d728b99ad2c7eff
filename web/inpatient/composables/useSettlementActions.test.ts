import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { ElMessage } from 'element-plus'

vi.mock('@/inpatient/api/settlement', () => ({ getSettlementInfo: vi.fn(), moveSettlement: vi.fn() }))
import { getSettlementInfo, moveSettlement } from '@/inpatient/api/settlement'
import {
  buttonKeys,
  useSettlementActions,
  type SettlementForm,
} from '@/inpatient/composables/useSettlementActions'

const info = (estimated: number, used: number) => ({
  code: 200,
  result: {
    estimatedAmount: estimated,
    usedAmount: used,
    prepayTotal: 1000,
    refundAmount: 1000 - used,
    hospitalDays: 3,
  },
})
const form = (): SettlementForm => ({
  dischargeTime: '',
  applyTime: '',
  settlementType: '正常出院',
  payType: '07',
})

describe('settlement buttons', () => {
  it.each([
    [1, 'byDate', ['billing', 'close', 'refund', 'print']],
    [1, 'byItem', ['billing', 'close', 'print']],
    ['', 'byItem', ['billing', 'close', 'print']],
    [2, 'byDate', ['unseal', 'settle', 'print']],
    [3, 'byItem', ['recall', 'print']],
  ])('footer tab %o on %s', (footer, tab, keys) => expect(buttonKeys(footer, tab)).toEqual(keys))
})

describe('settlement actions', () => {
  beforeEach(() => {
    vi.restoreAllMocks()
    vi.mocked(getSettlementInfo).mockReset()
    vi.mocked(moveSettlement).mockReset()
  })

  function setup(detail: Record<string, unknown> | null = { id: '9', admissionId: '9' }) {
    const onChanged = vi.fn()
    const actions = useSettlementActions({
      patientDetail: ref(detail),
      activeTab: 'byItem',
      footerTab: 1,
      onChanged,
    })
    return { actions, onChanged }
  }

  it('every action without a patient warns', async () => {
    const warn = vi.spyOn(ElMessage, 'warning')
    const { actions } = setup(null)
    for (const key of ['billing', 'close', 'unseal', 'settle', 'recall', 'refund'])
      await actions.handleAction(key, form())
    expect(warn).toHaveBeenCalledTimes(6)
    expect(warn).toHaveBeenCalledWith('请先选择患者')
    expect(getSettlementInfo).not.toHaveBeenCalled()
  })

  it('封账 refuses figures a fen apart and opens on equal ones', async () => {
    const warn = vi.spyOn(ElMessage, 'warning')
    const { actions } = setup()
    vi.mocked(getSettlementInfo).mockResolvedValueOnce(info(3520.01, 3520) as never)
    await actions.handleAction('close', form())
    expect(warn).toHaveBeenCalledWith('预估费用和已经产生费用不一致，请检查核对费用后再试！')
    expect(actions.dialogVisible.value).toBe(false)
    vi.mocked(getSettlementInfo).mockResolvedValueOnce(info(400, 400) as never)
    const f = form()
    await actions.handleAction('close', f)
    expect(actions.dialogVisible.value).toBe(true)
    expect(f.refundAmount).toBe(600)
    expect(f.dischargeTime).not.toBe('')
  })

  it('a refused move keeps the dialog open with its message; a 200 closes it with the success text', async () => {
    const error = vi.spyOn(ElMessage, 'error')
    const success = vi.spyOn(ElMessage, 'success')
    const { actions, onChanged } = setup()
    vi.mocked(getSettlementInfo).mockResolvedValueOnce(info(400, 400) as never)
    await actions.handleAction('settle', form())
    expect(actions.dialogVisible.value).toBe(true)
    vi.mocked(moveSettlement).mockResolvedValueOnce({ code: 400, message: '该患者未封账，不能结算' } as never)
    await actions.handleDialogSubmit('settle', form())
    expect(error).toHaveBeenCalledWith('该患者未封账，不能结算')
    expect(actions.dialogVisible.value).toBe(true)
    expect(success).not.toHaveBeenCalled()
    vi.mocked(moveSettlement).mockResolvedValueOnce({ code: 200, result: { settlementStatus: 3 } } as never)
    await actions.handleDialogSubmit('settle', form())
    expect(success).toHaveBeenCalledWith('结算成功')
    expect(actions.dialogVisible.value).toBe(false)
    expect(onChanged).toHaveBeenCalledOnce()
    expect(vi.mocked(moveSettlement).mock.calls.at(-1)![1]).toMatchObject({ admissionId: '9' })
  })

  it('a late answer for a patient no longer chosen is dropped; a new choice closes the dialog', async () => {
    const detail = ref<Record<string, unknown> | null>({ id: '9', admissionId: '9' })
    const actions = useSettlementActions({ patientDetail: detail, activeTab: 'byItem', footerTab: 2 })
    let answerA: (v: unknown) => void = () => {}
    vi.mocked(getSettlementInfo).mockReturnValueOnce(new Promise((r) => (answerA = r)) as never)
    const f = form()
    const pending = actions.handleAction('settle', f)
    detail.value = { id: '12', admissionId: '12' }
    answerA(info(400, 400))
    await pending
    expect(actions.dialogVisible.value).toBe(false)
    expect(f.refundAmount).toBeUndefined()

    vi.mocked(getSettlementInfo).mockResolvedValueOnce({
      code: 200,
      result: { estimatedAmount: 5, usedAmount: 5 },
    } as never)
    await actions.handleAction('settle', f)
    expect(actions.dialogVisible.value).toBe(true)
    // Figures the answer lacks keep the start values.
    expect(f.refundAmount).toBe('0.00')
    expect(f.hospitalDays).toBe(0)
    vi.mocked(moveSettlement).mockResolvedValueOnce({ code: 200, result: {} } as never)
    await actions.handleDialogSubmit('settle', f)
    expect(vi.mocked(moveSettlement).mock.calls.at(-1)![1]).toMatchObject({ admissionId: '12' })

    vi.mocked(getSettlementInfo).mockResolvedValueOnce(info(400, 400) as never)
    await actions.handleAction('settle', f)
    detail.value = { id: '9', admissionId: '9' }
    await Promise.resolve()
    expect(actions.dialogVisible.value).toBe(false)
  })
})
