import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  getCodeTrustConfigByOrg: vi.fn(),
  submitCodeTrustConfigAudit: vi.fn(),
  testCodeTrustRefEntId: vi.fn(),
}))
vi.mock('@/admin/api/codeTrust', () => api)
vi.mock('@/shell/api/dictCache', () => ({
  medicalDictItems: () => Promise.resolve({ code: 200, message: '', result: [] }),
}))

import ApiInterfaceDialog from './ApiInterfaceDialog.vue'

enableAutoUnmount(afterEach)
beforeEach(() => {
  document.body.innerHTML = ''
})

const trustForm = () =>
  [...document.querySelectorAll('.el-form-item__label')].some((l) => l.textContent === '部署方式')

it('shows the 码上放心 form only once its saved configuration has loaded, so the answer overwrites no choice', async () => {
  let answer: (v: unknown) => void = () => undefined
  api.getCodeTrustConfigByOrg.mockImplementation(() => new Promise((ok) => (answer = ok)))
  const w = mount(ApiInterfaceDialog, {
    props: { visible: false, store: { id: 7 } },
    attachTo: document.body,
  })
  await w.setProps({ visible: true })
  await flushPromises()
  const entry = [...document.querySelectorAll<HTMLElement>('[data-test=interface-entry]')].find((e) =>
    e.textContent?.includes('码上放心'),
  )
  entry!.click()
  await flushPromises()
  expect(trustForm()).toBe(false)

  answer({
    code: 200,
    message: '',
    result: { deployType: 1, switchIp: 'http://10.0.0.2:8080', auditStatus: 2 },
  })
  await flushPromises()
  expect(trustForm()).toBe(true)
  expect(document.querySelector<HTMLInputElement>('input[data-test=switch-ip]')?.value).toBe(
    'http://10.0.0.2:8080',
  )
})
