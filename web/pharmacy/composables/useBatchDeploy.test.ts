import { beforeEach, describe, expect, it, vi } from 'vitest'
import { toDeployRow } from '@/pharmacy/utils/deployRows'
import { toStationRows } from '@/pharmacy/utils/stationOrders'
import { useBatchDeploy } from './useBatchDeploy'

const feedback = vi.hoisted(() => ({ warning: vi.fn(), success: vi.fn(), error: vi.fn(), info: vi.fn() }))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessage: feedback }))
const api = vi.hoisted(() => ({ dispatchOrders: vi.fn() }))
vi.mock('@/ward/api/pharmacyStation', () => ({ dispatchOrders: api.dispatchOrders }))

const rows = toStationRows([
  { id: 7, executeId: 701, orderName: '阿莫西林胶囊', collectAmount: 1, price: '0.55', totalQuantity: '6粒' },
  { id: 8, executeId: 801, orderName: '维生素C片', price: '0.10', totalQuantity: '3片' },
]).map(toDeployRow)

beforeEach(() => vi.clearAllMocks())

describe('scan-deploy dialog', () => {
  it('scans into the rows, empties the box on every refusal, and sends the codes per execution', async () => {
    const d = useBatchDeploy()
    d.open(rows, '51')
    expect([d.total.value, d.preparerId.value, d.mode.value]).toEqual(['3.60', '51', 'trace'])
    d.scanText.value = '1'.repeat(19)
    d.scan()
    expect(feedback.warning).toHaveBeenCalledWith('追溯码格式错误，需20位及以上字符')
    expect(d.scanText.value).toBe('')
    d.scanText.value = ` ${'8'.repeat(20)} `
    d.scan()
    expect(d.counts.value).toEqual({ scanned: 1, left: 0 })
    d.mode.value = 'barcode'
    d.modify(0)
    expect(d.rows.value[0].traceCodes).toHaveLength(1)
    expect(feedback.info).toHaveBeenCalledWith('已清空「阿莫西林胶囊」的追溯码/条形码，请重新扫码')

    api.dispatchOrders.mockResolvedValue({ code: 200, message: 'ok', result: null })
    await expect(d.finish([701, 801], '2026-12-17')).resolves.toBe(true)
    expect(api.dispatchOrders).toHaveBeenCalledWith({
      orderIds: [701, 801],
      dispatcherId: 51,
      date: '2026-12-17',
      codes: [{ id: 701, traceCodes: [{ code: '8'.repeat(20), splitFlag: 0 }] }],
    })
    expect(feedback.success).toHaveBeenCalledWith('调配成功')
  })

  it.each([
    ['no preparer', '', [701], undefined, '请选择调配人'],
    ['no executions', '51', [], undefined, '请选择要调配的医嘱'],
    ['a refusal', '51', [701], { code: 500, message: '批号库存不足' }, '批号库存不足'],
    ['a refusal without message', '51', [701], { code: 500, message: '' }, '调配失败'],
  ])('stays open on %s', async (_, preparer, ids, answer, message) => {
    const d = useBatchDeploy()
    d.open(rows, preparer)
    if (answer) api.dispatchOrders.mockResolvedValue(answer)
    await expect(d.finish(ids, '2026-12-17')).resolves.toBe(false)
    expect([...feedback.warning.mock.calls, ...feedback.error.mock.calls]).toEqual([[message]])
  })

  it('says so when the request fails', async () => {
    const d = useBatchDeploy()
    d.open(rows, '51')
    api.dispatchOrders.mockRejectedValue(new Error('network'))
    await expect(d.finish([701], '')).resolves.toBe(false)
    expect(feedback.error).toHaveBeenCalledWith('调配失败，请稍后重试')
  })
})
