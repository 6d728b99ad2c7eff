import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({ getPrepayAccount: vi.fn(), savePrepayRecord: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn() }))
vi.mock('@/inpatient/api/admission', () => api)
vi.mock('@/shell/api/dictCache', () => ({
  dictItems: () => Promise.resolve({ code: 200, message: '', result: [] }),
}))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))

import InpatientPrepayModal from './InpatientPrepayModal.vue'

enableAutoUnmount(afterEach)
beforeEach(() => {
  document.body.innerHTML = ''
  vi.clearAllMocks()
})

const ok = (result: unknown) => ({ code: 200, message: '', result })
const total = () => document.querySelector('.prepay-total')?.textContent
const stayA = { id: 1, inpatientNo: 'Z1', patientDetail: { name: '甲' } }
const stayB = { id: 2, inpatientNo: 'Z2', patientDetail: { name: '乙' } }

it("a late account answer for the stay shown before is dropped; a failed load shows its error and no other stay's money", async () => {
  let answerA: (v: unknown) => void = () => undefined
  api.getPrepayAccount.mockImplementation((id: number) =>
    id === 1 ? new Promise((resolve) => (answerA = resolve)) : Promise.resolve(ok({ totalAmount: 300 })),
  )
  const w = mount(InpatientPrepayModal, {
    props: { visible: true, admission: stayA },
    attachTo: document.body,
  })
  await flushPromises()
  await w.setProps({ admission: stayB })
  await flushPromises()
  expect(total()).toBe('预交总额：300.00元')

  answerA(ok({ totalAmount: 999 }))
  await flushPromises()
  expect(total()).toBe('预交总额：300.00元')

  api.getPrepayAccount.mockResolvedValue({ code: 500, message: '住院登记不存在', result: null })
  await w.setProps({ admission: stayA })
  await flushPromises()
  expect(ui.error).toHaveBeenCalledWith('住院登记不存在')
  expect(total()).toBe('预交总额：0.00元')
})
