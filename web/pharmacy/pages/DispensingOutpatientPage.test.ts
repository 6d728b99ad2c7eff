import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({
  getDispenseList: vi.fn(),
  getDispense: vi.fn(),
  getDispenseRecordList: vi.fn(),
  getMedicalRecordInfo: vi.fn(),
  updateDispense: vi.fn(),
  dispenseDrugs: vi.fn(),
  returnDrugs: vi.fn(),
  getChargeTraceCodeList: vi.fn(),
}))
const ui = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn(), warning: vi.fn() }))
vi.mock('@/pharmacy/api/dispense', () => api)
vi.mock('@/front-desk/api/charge', () => ({ getChargeTraceCodeList: api.getChargeTraceCodeList }))
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: ui.error, success: ui.success, info: vi.fn(), warning: ui.warning },
}))

import DispensingOutpatientPage from './DispensingOutpatientPage.vue'
import TraceCodeDialog from '@/front-desk/components/trace/TraceCodeDialog.vue'

const ok = (result: unknown) => Promise.resolve({ code: 200, message: '', result })
const CODE = { traceCode: '81234567890123456789', splitFlag: 0 }
const detail = (dispenseStatus: number, lineStatus: number) => ({
  id: 7,
  auditStatus: 1,
  deployStatus: 0,
  dispenseStatus,
  dispenseGroupList: [
    {
      type: 1,
      typeName: '西药处方',
      totalPrice: 20,
      dispenseProjectList: [
        { id: 71, sourceId: 501, projectName: '阿莫西林胶囊', status: lineStatus, num: 2, split: 0 },
        { id: 72, sourceId: 502, projectName: '布洛芬片', status: lineStatus, num: 4, split: 1 },
      ],
    },
    {
      type: 3,
      typeName: '中药处方',
      totalPrice: 35,
      usageInfo: { doseCount: 7 },
      dispenseProjectList: [
        {
          id: 73,
          projectName: '黄芪',
          status: lineStatus,
          num: 10,
          unit: 'g',
          split: 0,
          projectCategory: 'CHINESE_MEDICINE_DECOCTION_PIECES',
        },
      ],
    },
  ],
})

enableAutoUnmount(afterEach)
beforeEach(() => {
  vi.clearAllMocks()
  document.body.innerHTML = ''
  api.getDispenseList.mockImplementation(() => ok([{ id: 7, registrationId: '0', patientName: '林小满' }]))
  api.getDispenseRecordList.mockImplementation(() => ok([]))
  api.getChargeTraceCodeList.mockImplementation(() => ok([]))
  api.dispenseDrugs.mockImplementation(() => ok(null))
  api.returnDrugs.mockImplementation(() => ok(null))
})

async function open(d: ReturnType<typeof detail>) {
  api.getDispense.mockImplementation(() => ok(d))
  const w = mount(DispensingOutpatientPage, { attachTo: document.body })
  await flushPromises()
  const button = (text: string) => {
    const b = [...document.body.querySelectorAll('button')].find((e) => e.textContent?.trim() === text)
    if (!b) throw new Error(`no button ${text}`)
    return b as HTMLButtonElement
  }
  const click = async (text: string) => {
    button(text).click()
    await flushPromises()
  }
  return { w, button, click }
}

describe('pharmaceutical services', () => {
  it('confirms 调配 once and reloads the detail and the log', async () => {
    api.updateDispense.mockImplementation(() => ok(null))
    const { click, button } = await open(detail(1, 1))
    expect(document.body.textContent).toContain('已审核')
    expect(() => button('完成审核')).toThrow()
    await click('完成调配')
    expect(document.body.querySelector('.el-dialog')?.textContent).toContain('调配内容')
    await click('确定')
    expect(api.updateDispense).toHaveBeenCalledWith({ id: 7, deployStatus: 1 })
    expect(ui.success).toHaveBeenCalledWith('调配成功')
    expect(api.getDispense).toHaveBeenCalledTimes(2)
    expect(api.getDispenseRecordList).toHaveBeenCalledTimes(2)
    expect(api.getDispenseList).toHaveBeenCalledTimes(1)
  })
})

describe('dispensing', () => {
  it('sends the ticked lines with the trace codes confirmed on the screen', async () => {
    const { w, click } = await open(detail(1, 1))
    expect(document.body.textContent).toContain('共 7 剂，合计：￥35.00')
    expect(document.body.textContent).toContain('无追溯码')
    await click('追溯码')
    expect(api.getChargeTraceCodeList).toHaveBeenCalledWith({ projectId: 501 })
    w.findComponent(TraceCodeDialog).vm.$emit('getTraceCodeList', [CODE])
    await click('发药')
    expect(document.body.textContent).toContain('西药处方(2种)    中药处方(1种)')
    await click('确定')
    expect(api.dispenseDrugs).toHaveBeenCalledWith({
      dispenseId: 7,
      dispenseProjectIds: [71, 72, 73],
      dispenseProjectList: [{ id: 71, traceCodeList: [CODE] }],
    })
    expect(ui.success).toHaveBeenCalledWith('发药成功')
    expect(api.getDispenseList).toHaveBeenCalledTimes(2)
  })

  it('warns when no line can be ticked', async () => {
    const { click } = await open(detail(1, 3))
    expect(document.body.querySelectorAll('.el-tag--danger').length).toBe(3)
    await click('发药')
    expect(ui.warning).toHaveBeenCalledWith('请先选择发药数据')
    expect(api.dispenseDrugs).not.toHaveBeenCalled()
  })
})

describe('returns', () => {
  it('offers a Chinese line its whole count and returns all that is not split', async () => {
    const { click } = await open(detail(2, 2))
    await click('退药')
    const cells = [...document.body.querySelectorAll('.el-dialog .el-table__row')].map((r) =>
      [...r.querySelectorAll('td')].map((td) => td.textContent?.trim()),
    )
    expect(cells.map((c) => c[6])).toEqual(['2', '4', '70'])
    await click('确定')
    expect(ui.warning).toHaveBeenCalledWith('没有可退药项目')
    await click('全退')
    await click('确定')
    expect(api.returnDrugs).toHaveBeenCalledWith({
      dispenseId: 7,
      dispenseProjectList: [
        { id: 71, returnNum: 2 },
        { id: 73, returnNum: 70 },
      ],
    })
    expect(ui.success).toHaveBeenCalledWith('操作成功')
  })

  it('hides the bulk buttons while a line is held', async () => {
    const d = detail(2, 2)
    d.dispenseGroupList[0].dispenseProjectList[0].status = 8
    const { click, button } = await open(d)
    await click('退药')
    expect(() => button('全退')).toThrow()
    expect(() => button('全清')).toThrow()
  })
})
