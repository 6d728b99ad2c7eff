import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import OrderStatusCell from './OrderStatusCell.vue'
import OrderGroupCell from './OrderGroupCell.vue'
import InfoBar from './InfoBar.vue'
import OrderInfoBlock from './OrderInfoBlock.vue'
import OrderActionDialog from './OrderActionDialog.vue'
import RejectReasonDialog from './RejectReasonDialog.vue'

const api = vi.hoisted(() => ({ getUserList: vi.fn() }))
vi.mock('@/shell/api/lookup', () => ({ getUserList: api.getUserList }))
const feedback = vi.hoisted(() => ({ warning: vi.fn() }))
vi.mock('@/shell/utils/feedback', async (importOriginal) => {
  const real = await importOriginal<typeof import('@/shell/utils/feedback')>()
  return { ...real, toast: { ...real.toast, warning: feedback.warning } }
})

const staff = [
  { id: 31, userName: '刘主治', jobName: '医生' },
  { id: 41, userName: '周护士', jobName: '护士' },
  { id: 42, userName: '吴护士', jobName: '护士' },
]

beforeEach(() => {
  vi.clearAllMocks()
  sessionStorage.setItem('USER_INFO', JSON.stringify({ userId: 42, userInfo: { deptId: 7 } }))
  api.getUserList.mockResolvedValue({ code: 200, result: staff })
})
enableAutoUnmount(afterEach)
afterEach(() => {
  document.body.innerHTML = ''
})

const byText = (selector: string, text: string) =>
  [...document.body.querySelectorAll<HTMLElement>(selector)].find((el) => el.textContent?.trim() === text)

describe('order cells', () => {
  it.each([
    [{ status: 3 }, '已驳回', '#f56c6c'],
    [{ status: '5' }, '已处理', '#409eff'],
    [{ status: 9 }, '-', '#909399'],
    [{ status: 1, label: '自定', bgColor: '#123456' }, '自定', '#123456'],
  ])('status %j reads %s in %s', (props, label, color) => {
    const tag = mount(OrderStatusCell, { props }).find('.status-tag')
    expect(tag.text()).toBe(label)
    expect(tag.attributes('style')).toContain(`background-color: ${color}`)
  })

  it('draws a bracket only with a position class; the info bar shows specs and dashes', () => {
    expect(mount(OrderGroupCell).find('.group-connector').exists()).toBe(false)
    expect(mount(OrderGroupCell, { props: { positionClass: 'group-first' } }).classes()).toEqual([
      'group-connector',
      'group-first',
    ])
    const bar = mount(InfoBar, {
      props: {
        items: [
          { label: '药品', value: '头孢', spec: '0.25g' },
          { label: '嘱托', value: '' },
        ],
      },
    })
    expect(bar.text().replace(/\s+/g, '')).toBe('药品：头孢【0.25g】嘱托：-')
  })

  it('the info block shows the usage without units unless asked', () => {
    const row = { orderName: '头孢', approach: '口服', dose: 0.5, doseUnit: 'g', frequency: 'bid' }
    expect(mount(OrderInfoBlock, { props: { row } }).text()).toContain('口服 0.5 bid')
    expect(mount(OrderInfoBlock, { props: { row, showEmptyApproach: true } }).text()).toContain(
      '口服 0.5g bid',
    )
  })
})

describe('OrderActionDialog', () => {
  const open = (props: InstanceType<typeof OrderActionDialog>['$props']) =>
    mount(OrderActionDialog, { props: { modelValue: true, ...props }, attachTo: document.body })

  it('processes with the executions of the chosen rows, by a nurse preselected as the user', async () => {
    const w = open({
      type: 'process',
      roleKey: 'nurse',
      orders: [{ id: 5, executeId: 501 }],
      patient: { id: 1, patientDetail: { name: '王小明' } },
    })
    await flushPromises()
    expect(api.getUserList).toHaveBeenCalledWith({ merchantDeptId: 7 })
    expect(document.body.textContent).toContain('王小明')
    expect(document.body.querySelector('.order-action__all')).toBeNull()
    byText('button', '处理')!.click()
    await flushPromises()
    const [payload] = w.emitted('confirm')![0] as [unknown]
    expect(payload).toMatchObject({ orderIds: [501], doctorId: '42', doctorName: '吴护士', all: false })
    expect(w.emitted('update:modelValue')![0]).toEqual([false])
  })

  it('keeps a doctor act to doctors: a nurse user outside the list gets the first doctor', async () => {
    const w = open({ type: 'stop', orders: [], allOrders: [{ id: 1 }, { id: 2 }] })
    await flushPromises()
    byText('button', '停止')!.click()
    expect(feedback.warning).toHaveBeenCalledWith('没有需要停止的医嘱')
    byText('button', '全部停止')!.click()
    await flushPromises()
    expect(w.emitted('confirm')![0][0]).toMatchObject({ orderIds: [1, 2], doctorId: '31', all: true })
  })

  it('a rejection needs its reason', async () => {
    const w = open({ type: 'reject', roleKey: 'nurse', orders: [{ id: 3 }] })
    await flushPromises()
    byText('button', '驳回')!.click()
    expect(feedback.warning).toHaveBeenCalledWith('请输入驳回原因')
    expect(w.emitted('confirm')).toBeUndefined()
  })
})

describe('RejectReasonDialog', () => {
  it('hands over the trimmed reason and the preset auditor, and forgets them on closing', async () => {
    const w = mount(RejectReasonDialog, {
      props: {
        visible: true,
        orderRow: { orderName: '头孢' },
        auditorList: [{ id: '31', userName: '刘主治' }],
        defaultAuditorId: '31',
      },
      attachTo: document.body,
    })
    await flushPromises()
    byText('button', '驳回')!.click()
    expect(feedback.warning).toHaveBeenCalledWith('请输入驳回原因')
    const box = document.body.querySelector<HTMLTextAreaElement>('.reject-reason__text textarea')!
    box.value = '  剂量过大 '
    box.dispatchEvent(new Event('input'))
    await flushPromises()
    byText('button', '驳回')!.click()
    expect(w.emitted('confirm')![0]).toEqual(['剂量过大', '31'])
    byText('button', '取消')!.click()
    await flushPromises()
    expect(w.emitted('update:visible')![0]).toEqual([false])
    expect(box.value).toBe('')
  })
})
