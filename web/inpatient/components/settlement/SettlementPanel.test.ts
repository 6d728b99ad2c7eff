import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({ getFeePage: vi.fn(), getFeeGroups: vi.fn() }))
vi.mock('@/inpatient/api/settlement', () => api)
vi.mock('@/inpatient/api/admission', () => ({ getPrepayAccount: vi.fn() }))
vi.mock('@/shell/api/catalogue', () => ({
  getProjectClassTree: () => Promise.resolve({ code: 200, result: [] }),
}))

import SettlementPanel from './SettlementPanel.vue'

enableAutoUnmount(afterEach)
beforeEach(() => {
  vi.clearAllMocks()
  api.getFeePage.mockResolvedValue({ code: 200, result: { list: [], total: 0 } })
})

const tab = async (w: ReturnType<typeof mount>, label: string) => {
  const item = w.findAll('.el-tabs__item').find((t) => t.text() === label)
  await item!.trigger('click')
  await flushPromises()
}

it('without a patient every tab shows 请选择患者 and nothing is asked', async () => {
  const w = mount(SettlementPanel, { props: { patientDetail: null } })
  await flushPromises()
  for (const label of ['按项目汇总', '按日期汇总', '预交款', '结算单']) {
    await tab(w, label)
    expect(w.find('.settlement-page__empty').text()).toContain('请选择患者')
  }
  expect(api.getFeePage).not.toHaveBeenCalled()
})

it('结算单 and 结算清单 are not built; the keyword applies on 查询 from page 1, upper case as typed', async () => {
  const w = mount(SettlementPanel, { props: { patientDetail: { id: '7', admissionId: '7' } } })
  await flushPromises()
  for (const label of ['结算单', '结算清单']) {
    await tab(w, label)
    expect(w.find('.settlement-page__content').text()).toContain(`${label} 开发中`)
  }
  await tab(w, '按收费明细')
  const asked = api.getFeePage.mock.calls.length
  await w.find('.fee-filter-bar__keyword input').setValue(' YP10 ')
  await flushPromises()
  expect(api.getFeePage).toHaveBeenCalledTimes(asked) // typing alone asks nothing
  await w.find('.fee-filter-bar__query').trigger('click')
  await flushPromises()
  expect(api.getFeePage).toHaveBeenLastCalledWith(
    expect.objectContaining({ admissionId: '7', view: 'detail', keyword: 'YP10', pageNum: 1 }),
  )
})
