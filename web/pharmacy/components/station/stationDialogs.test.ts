import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { useStaffList } from '@/shell/composables/useStaffList'
import AuditConfirmDialog from './AuditConfirmDialog.vue'
import BatchDispenseModal from './BatchDispenseModal.vue'

const api = vi.hoisted(() => ({ getUserList: vi.fn() }))
vi.mock('@/shell/api/lookup', () => ({ getUserList: api.getUserList }))

const pharmacists = [
  { id: 61, userName: '赵药师', jobName: '药剂' },
  { id: 62, userName: '钱药师', jobName: '药剂' },
  { id: 31, userName: '刘主治', jobName: '医生' },
]

beforeEach(() => {
  vi.clearAllMocks()
  // The administrator: no pharmacist.
  sessionStorage.setItem('USER_INFO', JSON.stringify({ userId: 1 }))
  api.getUserList.mockResolvedValue({ code: 200, result: pharmacists })
})
enableAutoUnmount(afterEach)
afterEach(() => {
  document.body.innerHTML = ''
})

const byText = (selector: string, text: string) =>
  [...document.body.querySelectorAll<HTMLElement>(selector)].find((el) => el.textContent?.trim() === text)

async function pharmacistList() {
  const staff = useStaffList({ filterByDept: false, jobName: '药剂' })
  await staff.loadStaffOptions()
  return staff
}

describe('station dialogs', () => {
  it('通过 by a user who is no pharmacist: the switch is on and the first pharmacist chosen', async () => {
    const staff = await pharmacistList()
    const w = mount(AuditConfirmDialog, {
      props: {
        visible: true,
        orderRow: { orderName: '阿莫西林胶囊' },
        auditorList: staff.auditorList.value,
        defaultAuditorId: staff.defaultAuditorId.value,
        forceEdit: staff.forceEdit.value,
      },
      attachTo: document.body,
    })
    await flushPromises()
    expect(document.querySelector('.audit-confirm__switch')?.classList.contains('is-checked')).toBe(true)
    expect(document.querySelector('.audit-confirm__select')?.textContent).toContain('赵药师')
    byText('button', '通过')!.click()
    expect(w.emitted('confirm')).toEqual([['61']])
  })

  it('offers only 汇总 for several patients and keeps the scope rules', async () => {
    mount(BatchDispenseModal, {
      props: {
        visible: true,
        mode: 'dispense',
        ids: [1, 2],
        multiplePatients: true,
        date: '2026-12-17',
        staff: [],
        defaultDispenser: '',
        forceEdit: true,
      },
      attachTo: document.body,
    })
    await flushPromises()
    const radios = [...document.querySelectorAll('.batch-dispense__sheet .el-radio')].map((r) =>
      r.textContent?.trim(),
    )
    expect(radios).toEqual(['汇总'])
    expect(document.querySelector('.batch-dispense__sheet .is-checked')?.textContent).toContain('汇总')
    for (const label of ['输注普通', '西药普通', '西药儿科', '中医']) {
      byText('.batch-dispense__scopes .el-checkbox', label)!.click()
      await flushPromises()
    }
    const ticked = () =>
      [...document.querySelectorAll('.batch-dispense__scopes .el-checkbox.is-checked')].map((c) =>
        c.textContent?.trim(),
      )
    expect(ticked()).toContain('全部')
    byText('.batch-dispense__scopes .el-checkbox', '中医')!.click()
    await flushPromises()
    expect(ticked()).toEqual(['输注普通', '西药普通', '西药儿科'])
  })
})
