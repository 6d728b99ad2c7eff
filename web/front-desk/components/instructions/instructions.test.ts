import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import type { Component } from 'vue'

const api = vi.hoisted(() => ({ getDrugManualInfo: vi.fn(), getHisDescription: vi.fn(), error: vi.fn() }))
vi.mock('@/shell/api/catalogue', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error, success: vi.fn(), info: vi.fn(), warning: vi.fn() },
}))

import InstrWestModal from './instrWestModal.vue'
import InstrChModal from './instrChModal.vue'
import InstrServiceModal from './instrServiceModal.vue'

beforeEach(() => {
  vi.clearAllMocks()
  document.body.innerHTML = ''
  api.getDrugManualInfo.mockResolvedValue({ code: 200, message: 'ok', result: { drugName: '阿莫西林胶囊' } })
  api.getHisDescription.mockResolvedValue({ code: 200, message: 'ok', result: { chsName: '黄芪' } })
})
enableAutoUnmount(afterEach)

async function open(component: Component, data: Record<string, unknown>) {
  const w = mount(component, { props: { visible: true, data }, attachTo: document.body })
  await flushPromises()
  return w
}

describe('instruction dialogs', () => {
  it.each([
    ['west by insurance code', InstrWestModal, { chsCode: 'X1', code: 'YP1' }, 'getDrugManualInfo', ['X1']],
    ['west by own code', InstrWestModal, { code: 'YP1' }, 'getDrugManualInfo', ['YP1']],
    [
      'Chinese medicine',
      InstrChModal,
      { chsCode: 'T1', projectType: '0103' },
      'getHisDescription',
      [{ condition: 'T1', projectType: '0103' }],
    ],
    [
      'service',
      InstrServiceModal,
      { countryCode: '250101001' },
      'getHisDescription',
      [{ condition: '250101001', projectType: 'MEDICINE_SERVICE' }],
    ],
  ] as const)('%s', async (_, component, data, call, args) => {
    await open(component, data)
    expect(api[call]).toHaveBeenCalledWith(...args)
  })

  it('a service without a national code is not asked for', async () => {
    await open(InstrServiceModal, { countryCode: '' })
    expect(api.getHisDescription).not.toHaveBeenCalled()
  })

  it('shows the answer, "--" for an empty field, and a refusal as its message; closing empties it', async () => {
    const w = await open(InstrWestModal, { code: 'YP1' })
    expect(document.body.textContent).toContain('阿莫西林胶囊')
    expect(document.body.textContent).toMatch(/贮藏说明\s*--/)
    api.getDrugManualInfo.mockResolvedValueOnce({ code: 404, message: '暂无说明书信息', result: null })
    await w.setProps({ visible: false })
    await w.setProps({ visible: true })
    await flushPromises()
    expect(api.error).toHaveBeenCalledWith('暂无说明书信息')
    expect(document.body.textContent).not.toContain('阿莫西林胶囊')
  })
})
