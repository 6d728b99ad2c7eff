import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { ElMessage } from 'element-plus'

const api = vi.hoisted(() => ({
  pageExecutionOrderList: vi.fn(),
  verifyNursingOrder: vi.fn(),
  processNursingOrder: vi.fn(),
  getUserList: vi.fn(),
}))
vi.mock('@/orders/api/clinical', () => api)
vi.mock('@/shell/api/lookup', () => ({ getUserList: api.getUserList }))

import CheckOrderDialog from './CheckOrderDialog.vue'

const nurses = [{ id: 42, userName: '吴护士', jobName: '护士' }]
const stay = { id: 12, patientName: '孙三', inpatientNo: 'ZY12' }
const orders = [
  { id: 1, executeId: 11, orderName: '头孢', orderType: 1, orderMode: 1, status: 1, groupNo: '7' },
  { id: 2, executeId: 21, orderName: '氯化钠', orderType: 1, orderMode: 1, status: 1, groupNo: '7、' },
  { id: 3, executeId: 31, orderName: '护理', orderType: 4, orderMode: 1, status: 1 },
]

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.setItem('USER_INFO', JSON.stringify({ userId: 42, userInfo: { deptId: 7 } }))
  api.getUserList.mockResolvedValue({ code: 200, result: nurses })
  api.pageExecutionOrderList.mockResolvedValue({ code: 200, message: '', result: { list: orders, total: 3 } })
})
enableAutoUnmount(afterEach)
afterEach(() => {
  document.body.innerHTML = ''
})

const byText = (selector: string, text: string) =>
  [...document.body.querySelectorAll<HTMLElement>(selector)].find((el) => el.textContent?.trim() === text)
const bodyRows = () => document.body.querySelectorAll('.check-order-table .el-table__body-wrapper tbody tr')

async function open() {
  const w = mount(CheckOrderDialog, {
    props: { visible: true, patientDetail: stay, yzflList: [{ text: '西医', value: 1 }] },
    attachTo: document.body,
  })
  await flushPromises()
  return w
}

describe('CheckOrderDialog', () => {
  it('opens on the check tab with the orders waiting and brackets a group by its key', async () => {
    await open()
    expect(api.pageExecutionOrderList).toHaveBeenCalledWith({
      admissionId: 12,
      status: 1,
      pageNum: 1,
      pageSize: 1000,
    })
    expect(document.body.textContent).toContain('医嘱核对')
    expect(bodyRows()).toHaveLength(3)
    expect(document.body.querySelectorAll('.group-connector.group-first')).toHaveLength(1)
    expect(document.body.querySelectorAll('.check-order-table__reject')).toHaveLength(3)
  })

  it('rejects a row with a reason alone; an empty reason warns', async () => {
    const w = await open()
    api.verifyNursingOrder.mockResolvedValueOnce({ code: 200, message: '' })
    document.body.querySelectorAll<HTMLElement>('.check-order-table__reject')[1].click()
    await flushPromises()
    expect(document.body.querySelector('.reject-reason__auditor')).toBeNull()
    const warn = vi.spyOn(ElMessage, 'warning')
    document.body.querySelector<HTMLElement>('.reject-reason__ok')!.click()
    expect(warn).toHaveBeenCalledWith('请输入驳回原因')
    const box = document.body.querySelector<HTMLTextAreaElement>('.reject-reason__text textarea')!
    box.value = '皮试未做'
    box.dispatchEvent(new Event('input'))
    await flushPromises()
    document.body.querySelector<HTMLElement>('.reject-reason__ok')!.click()
    await flushPromises()
    expect(api.verifyNursingOrder).toHaveBeenCalledWith({ id: 2, passed: false, remark: '皮试未做' })
    expect(w.emitted('reject')![0]).toEqual([{ orderId: 2, reason: '皮试未做' }])
    expect(api.pageExecutionOrderList).toHaveBeenCalledTimes(2)
  })

  it("checks the picked orders through the action dialog, without an 'all' button", async () => {
    const w = await open()
    api.verifyNursingOrder.mockResolvedValue({ code: 200, message: '' })
    const boxes = document.body.querySelectorAll<HTMLElement>(
      '.check-order-table .el-table__body-wrapper .el-checkbox',
    )
    boxes[2].click()
    await flushPromises()
    byText('button', '通过')!.click()
    await flushPromises()
    expect(document.body.textContent).toContain('核对医嘱')
    expect(document.body.querySelector('.order-action__all')).toBeNull()
    document.body.querySelector<HTMLElement>('.order-action__primary')!.click()
    await flushPromises()
    expect(api.verifyNursingOrder.mock.calls).toEqual([[{ id: 3, passed: true }]])
    expect(w.emitted('confirm')).toHaveLength(1)
  })

  it("processes the day's executions: 全选 picks every row and the chosen nurse is sent", async () => {
    const w = await open()
    byText('button', '待处理')!.click()
    await flushPromises()
    expect(api.pageExecutionOrderList.mock.lastCall![0]).toMatchObject({ status: 4 })
    expect(api.pageExecutionOrderList.mock.lastCall![0].executeDate).toMatch(/^\d{4}-\d{2}-\d{2}$/)
    byText('button', '全选')!.click()
    await flushPromises()
    expect(byText('button', '全不选')).toBeDefined()
    api.processNursingOrder.mockResolvedValueOnce({ code: 200, message: '' })
    byText('button', '处理')!.click()
    await flushPromises()
    document.body.querySelector<HTMLElement>('.order-action__primary')!.click()
    await flushPromises()
    expect(api.processNursingOrder).toHaveBeenCalledWith(
      expect.objectContaining({ executeIds: [11, 21, 31], processUserId: 42 }),
    )
    expect(w.emitted('process-success')).toHaveLength(1)
  })
})
