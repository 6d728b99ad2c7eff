import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({ chsRuleCheck: vi.fn() }))
vi.mock('@/outpatient/api/outpatient', () => api)
const feedback = vi.hoisted(() => ({ toast: { warning: vi.fn(), error: vi.fn() } }))
vi.mock('@/shell/utils/feedback', async (original) => ({ ...(await original<object>()), ...feedback }))

import CompliancePanel from './CompliancePanel.vue'

enableAutoUnmount(afterEach)
beforeEach(() => vi.clearAllMocks())

type Line = Record<string, unknown>
function panel(lines: Line[]) {
  return mount(CompliancePanel, {
    props: { review: () => ({ lines, diagCodes: ['J45.900'] }), liveLines: () => lines },
  })
}
type Exposed = { check: () => Promise<void>; rows: { chsPayType?: string }[] }

describe('CompliancePanel', () => {
  it('has nothing to review when the only coded line is marked 3', async () => {
    const w = panel([{ projectId: 1, chsCode: 'A', chsPayType: '3' }])
    await (w.vm as unknown as Exposed).check()
    expect(feedback.toast.warning).toHaveBeenCalledWith('暂无可审核的处方数据')
    expect(api.chsRuleCheck).not.toHaveBeenCalled()
  })

  it('starts one check at a time and names each row by its line', async () => {
    let answer: (v: unknown) => void = () => undefined
    api.chsRuleCheck.mockReturnValue(new Promise((r) => (answer = r)))
    const lines = [
      { projectId: 1, projectName: '硝苯地平控释片', chsCode: 'N1' },
      { projectId: 2, projectName: '另一批硝苯地平', chsCode: 'N1' },
      { projectId: 3, projectName: '维生素C片' },
    ]
    const w = panel(lines)
    await w.find('.compliance-check').trigger('click')
    expect(w.text()).toContain('审核中...')
    void (w.vm as unknown as Exposed).check()
    expect(api.chsRuleCheck).toHaveBeenCalledTimes(1)
    expect(api.chsRuleCheck).toHaveBeenCalledWith({ mainItemCodes: ['N1', 'N1'], diagCodes: ['J45.900'] })
    answer({
      code: 200,
      result: [
        { mainItemCode: 'N1', chsCode: 'N1', violations: [{ problemDesc: '限高血压' }], sxViolations: [] },
      ],
    })
    await flushPromises()
    expect(w.find('.compliance-name').text()).toBe('硝苯地平控释片')
    expect(w.text()).toContain('（共 1 项风险）')
  })

  it('gives the chosen approval to every line of the row code', async () => {
    api.chsRuleCheck.mockResolvedValue({ code: 200, result: [{ mainItemCode: 'N1', chsCode: 'N1' }] })
    const lines: Line[] = [
      { projectId: 1, chsCode: 'N1' },
      { projectId: 2, chsCode: 'N1' },
      { projectId: 3, chsCode: 'X9' },
    ]
    const w = panel(lines)
    await (w.vm as unknown as Exposed).check()
    await flushPromises()
    w.findComponent({ name: 'ElSelect' }).vm.$emit('update:modelValue', '1')
    expect(lines.map((l) => l.chsPayType)).toEqual(['1', '1', undefined])
  })

  it('shows the server message and keeps nothing when the check is refused', async () => {
    api.chsRuleCheck.mockResolvedValue({ code: 400, message: '请提供待审核的医保编码' })
    const w = panel([{ projectId: 1, chsCode: 'N1' }])
    await (w.vm as unknown as Exposed).check()
    expect(feedback.toast.error).toHaveBeenCalledWith('请提供待审核的医保编码')
    expect((w.vm as unknown as Exposed).rows).toEqual([])
    expect(w.text()).not.toContain('通过')
  })
})
