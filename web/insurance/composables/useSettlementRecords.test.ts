import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { ChsSettlementRow } from '@/insurance/api/records'

const atomic = vi.hoisted(() => ({
  postOutpatientCancelSettlementApi: vi.fn(),
  postDrugStoreSettleRevokeBApi: vi.fn(),
  postOutpatientFeeListUpCancelApi: vi.fn(),
  postOutpatientReportFormApi: vi.fn(),
}))
const chs = vi.hoisted(() => ({ querySettlementByCharge: vi.fn(), saveChsSettlement: vi.fn() }))
const chronic = vi.hoisted(() => ({ chronicRxRemove: vi.fn() }))
const list = vi.hoisted(() => ({ getChsSettlementPage: vi.fn() }))
const ui = vi.hoisted(() => ({ error: vi.fn(), warning: vi.fn(), success: vi.fn(), info: vi.fn() }))
vi.mock('@/insurance/api/atomic', () => atomic)
vi.mock('@/insurance/api/chs', () => chs)
vi.mock('@/insurance/api/chronic', () => chronic)
vi.mock('@/insurance/api/records', () => list)
vi.mock('@/front-desk/api/charge', () => ({ getChargeInfo: vi.fn() }))
vi.mock('@/shell/utils/feedback', async (original) => ({
  ...(await original<object>()),
  confirmDelete: () => Promise.resolve(true),
}))
vi.mock('element-plus', async (original) => ({ ...(await original<object>()), ElMessage: ui }))

import { useSettlementRecords } from './useSettlementRecords'

const ok = (result: unknown = null) => Promise.resolve({ code: 200, message: '', result })
const row = (over: Partial<ChsSettlementRow> = {}): ChsSettlementRow => ({
  chargeId: 31,
  code: 'SF031',
  outpatientCode: 'MZ031',
  setlId: 'ST1',
  mdtrtId: 'MD1',
  psnNo: 'P1',
  medType: '11',
  settleStatus: 1,
  settleLookupFailed: false,
  ...over,
})
const order: string[] = []
const track =
  (name: string, answer: () => Promise<unknown> = () => ok()) =>
  () => {
    order.push(name)
    return answer()
  }
const atInstitution = (medicalType: unknown) =>
  sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 1, medicalType }))

beforeEach(() => {
  vi.clearAllMocks()
  order.length = 0
  sessionStorage.clear()
  list.getChsSettlementPage.mockImplementation(() => ok({ list: [], total: 0 }))
  atomic.postOutpatientCancelSettlementApi.mockImplementation(track('cancel'))
  atomic.postDrugStoreSettleRevokeBApi.mockImplementation(track('drugstoreRevoke'))
  atomic.postOutpatientFeeListUpCancelApi.mockImplementation(track('feeCancel'))
  chs.saveChsSettlement.mockImplementation(track('save'))
  chronic.chronicRxRemove.mockImplementation(track('rxRemove'))
  chs.querySettlementByCharge.mockImplementation(
    track('stored', () =>
      ok({
        setlId: 'ST1',
        setlinfoJson: JSON.stringify({ dise_codg: 'M03900', children: [{ rxno: 'RX9' }] }),
      }),
    ),
  )
})

describe('revoking from the list', () => {
  it('a clinic revokes, writes the record, then cancels the fee upload', async () => {
    atInstitution('1')
    await useSettlementRecords().revoke(row())
    expect(order).toEqual(['cancel', 'save', 'feeCancel'])
    expect(atomic.postOutpatientCancelSettlementApi).toHaveBeenCalledWith({
      setl_id: 'ST1',
      mdtrt_id: 'MD1',
      psn_no: 'P1',
    })
    expect(chs.saveChsSettlement).toHaveBeenCalledWith({
      chargeId: '31',
      setlId: 'ST1',
      orginSettleId: 'ST1',
      mdtrtId: 'MD1',
      psnNo: 'P1',
      status: 2,
    })
    expect(atomic.postOutpatientFeeListUpCancelApi).toHaveBeenCalledWith({
      psn_no: 'P1',
      mdtrt_id: 'MD1',
      chrg_bchno: 'SF031',
    })
    expect(ui.success).toHaveBeenCalledWith('医保结算已撤销')
  })

  it('a chronic-disease settlement is read before it is revoked, and its prescription removed', async () => {
    atInstitution(1)
    await useSettlementRecords().revoke(row({ medType: '14' }))
    expect(order).toEqual(['stored', 'cancel', 'save', 'feeCancel', 'rxRemove'])
    expect(chronic.chronicRxRemove).toHaveBeenCalledWith({ rxno: 'RX9', diagCode: 'M03900', personId: 'P1' })
  })

  it.each([['2'], [''], [undefined], ['abc']])(
    'an institution of medicalType %j revokes as a drugstore, with no fee cancel',
    async (medicalType) => {
      atInstitution(medicalType)
      await useSettlementRecords().revoke(row({ medType: '14' }))
      expect(order).toEqual(['drugstoreRevoke', 'save'])
    },
  )

  it('a refused revocation writes nothing', async () => {
    atInstitution(1)
    atomic.postOutpatientCancelSettlementApi.mockImplementation(
      track('cancel', () => Promise.resolve({ code: 500, message: '该结算已撤销，请勿重复操作' })),
    )
    await useSettlementRecords().revoke(row())
    expect(order).toEqual(['cancel'])
    expect(ui.error).toHaveBeenCalledWith('医保结算撤销失败：该结算已撤销，请勿重复操作')
  })

  it('a failed write-back still reloads and asks for reconciliation', async () => {
    atInstitution(1)
    chs.saveChsSettlement.mockImplementation(
      track('save', () => Promise.resolve({ code: 500, message: 'x' })),
    )
    await useSettlementRecords().revoke(row())
    expect(ui.error).toHaveBeenCalledWith('医保已撤销但结算状态回写失败，请按结算流水号手工对账')
    expect(list.getChsSettlementPage).toHaveBeenCalledTimes(1)
  })

  it('without the settlement number or visit nothing is sent', async () => {
    await useSettlementRecords().revoke(row({ mdtrtId: '' }))
    expect(order).toEqual([])
    expect(ui.warning).toHaveBeenCalledWith('缺少结算流水号或就诊信息，无法撤销医保结算')
  })
})
