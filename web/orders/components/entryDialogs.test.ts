import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import NursingOrderDialog from './NursingOrderDialog.vue'
import OrderBottomBar from './OrderBottomBar.vue'
import SkinTestDialog from './SkinTestDialog.vue'

const api = vi.hoisted(() => ({ confirm: vi.fn(), getUserList: vi.fn(), recordSkinTest: vi.fn() }))
vi.mock('element-plus', async (importOriginal) => {
  const real = await importOriginal<typeof import('element-plus')>()
  return { ...real, ElMessageBox: { ...real.ElMessageBox, confirm: api.confirm } }
})
vi.mock('@/shell/api/lookup', () => ({ getUserList: api.getUserList }))
vi.mock('@/orders/api/clinical', () => ({ recordSkinTest: api.recordSkinTest }))

enableAutoUnmount(afterEach)
beforeEach(() => {
  vi.clearAllMocks()
  document.body.innerHTML = ''
})

const buttons = (selector: string) => [...document.body.querySelectorAll<HTMLButtonElement>(selector)]
const button = (text: string, selector = 'button') =>
  buttons(selector).find((b) => b.textContent?.trim() === text)!
const option = (text: string) => button(text, '.nursing-order__option')

describe('NursingOrderDialog', () => {
  const orderConfig = [
    { label: '护理级别', value: 'HL', field: 'orderField11', options: ['一级护理', '二级护理'] },
    { label: '膳食', value: 'SS', field: 'orderField12', options: ['普食', '流食'] },
  ]
  const open = () =>
    mount(NursingOrderDialog, {
      props: { modelValue: true, orderConfig, orderData: [{ orderName: '一级护理', status: 4 }] },
      attachTo: document.body,
    })

  it('clicking the current option stops that order', async () => {
    const w = open()
    await flushPromises()
    expect(buttons('.nursing-order__current').map((b) => b.textContent?.trim())).toEqual([
      '一级护理',
      '未选择',
    ])
    option('一级护理').click()
    await flushPromises()
    expect(w.emitted('stop-order')).toEqual([
      [{ field: 'orderField11', label: '护理级别', project: '一级护理' }],
    ])
    expect(api.confirm).not.toHaveBeenCalled()
  })

  it('asks before replacing a saved option; on 确定 stops it and confirms the new one', async () => {
    api.confirm.mockRejectedValueOnce('cancel').mockResolvedValueOnce('confirm')
    const w = open()
    await flushPromises()
    option('二级护理').click()
    await flushPromises()
    expect(api.confirm).toHaveBeenCalledWith(
      '是否停止当前【一级护理】并新增一条【二级护理】医嘱！',
      '医嘱提示',
      expect.objectContaining({ confirmButtonText: '确定', cancelButtonText: '取消' }),
    )
    expect(w.emitted('stop-order')).toBeUndefined()
    option('二级护理').click()
    await flushPromises()
    expect(w.emitted('stop-order')).toEqual([
      [{ field: 'orderField11', label: '护理级别', project: '一级护理' }],
    ])
    option('普食').click()
    button('确认').click()
    await flushPromises()
    expect(w.emitted('confirm')).toEqual([
      [
        {
          data: { orderField11: '二级护理', orderField12: '普食' },
          changedFields: ['orderField11', 'orderField12'],
        },
      ],
    ])
    expect(w.emitted('update:modelValue')).toEqual([[false]])
  })
})

describe('SkinTestDialog', () => {
  it('records the result as its text, by the preselected nurse', async () => {
    sessionStorage.setItem('USER_INFO', JSON.stringify({ userId: 41, userInfo: { deptId: 7 } }))
    api.getUserList.mockResolvedValue({
      code: 200,
      result: [
        { id: 31, userName: '刘主治', jobName: '医生' },
        { id: 41, userName: '周护士', jobName: '护士' },
      ],
    })
    api.recordSkinTest.mockResolvedValue({ code: 200 })
    const w = mount(SkinTestDialog, {
      props: { modelValue: true, rowData: { id: 88, orderName: '青霉素', orderTypeNum: 1 } },
      attachTo: document.body,
    })
    await flushPromises()
    document.body.querySelectorAll<HTMLInputElement>('.skin-test__result input')[1].click()
    await flushPromises()
    button('确定').click()
    await flushPromises()
    expect(api.recordSkinTest).toHaveBeenCalledWith(
      expect.objectContaining({ orderId: 88, skinTestResult: '2', nurseId: '41' }),
    )
    expect(w.emitted('success')).toHaveLength(1)
  })
})

describe('OrderBottomBar', () => {
  // The report pages name no station: their order panel is neither a nurse's nor a doctor's.
  it('offers 护理医嘱 on the doctor station only', () => {
    const nursing = (props: Record<string, unknown>) =>
      mount(OrderBottomBar, { props })
        .findAll('button')
        .some((b) => b.text() === '护理医嘱')
    expect(nursing({})).toBe(true)
    expect(nursing({ nursingOrders: false })).toBe(false)
    expect(nursing({ isNurse: true })).toBe(false)
  })
})
