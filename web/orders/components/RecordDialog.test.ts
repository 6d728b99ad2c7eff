import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({ pageExecutionOrderList: vi.fn() }))
vi.mock('@/orders/api/clinical', () => api)

import { normalizeOrderList } from '@/orders/utils/orderRows'
import RecordDialog from './RecordDialog.vue'

const [order] = normalizeOrderList([
  { id: 5, orderName: '氯化钠', orderMode: 2, status: 5, totalQuantity: '2袋', createDoctor: '王医生' },
])
const patient = { id: 12, patientName: '孙三' }

async function open(result: unknown) {
  api.pageExecutionOrderList.mockResolvedValueOnce({ code: 200, message: '', result })
  const w = mount(RecordDialog, {
    props: { visible: true, rowData: order, patientDetail: patient },
    attachTo: document.body,
  })
  await flushPromises()
  return w
}

const bodyText = () => document.body.querySelector('#record-print-area')?.textContent ?? ''

describe('RecordDialog', () => {
  it("shows the server's executions of the order and nothing more", async () => {
    const w = await open([
      {
        id: 5,
        executeId: 70,
        executeDate: '2024-03-02',
        executeStatus: 103,
        processTime: '2024-03-02 09:31:00',
        processor: '钱护士',
        quantity: '1袋',
        unitPrice: '4.5',
        amount: '4.5',
      },
    ])
    expect(api.pageExecutionOrderList).toHaveBeenCalledWith({
      admissionId: 12,
      orderId: 5,
      pageNum: 1,
      pageSize: 1000,
    })
    const rows = document.body.querySelectorAll('.record-dialog__table .el-table__body tr')
    expect(rows).toHaveLength(1)
    const text = bodyText()
    expect(text).toContain('钱护士')
    expect(text).toContain('2024/03/02 09:31')
    expect(text).toContain('1袋')
    expect(text).toContain('金额：￥4.50')
    expect(text).toContain('共执行1 天')
    w.unmount()
  })

  it('reads "暂无记录" when the order has no execution yet', async () => {
    const w = await open([])
    expect(document.body.querySelectorAll('.record-dialog__table .el-table__body tr')).toHaveLength(0)
    expect(bodyText()).toContain('暂无记录')
    expect(bodyText()).toContain('金额：-')
    w.unmount()
  })
})
