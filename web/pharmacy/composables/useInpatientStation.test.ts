import { beforeEach, describe, expect, it, vi } from 'vitest'
import { PharmacyStationTab } from '@/pharmacy/constants/pharmacyStation'
import { toStationRows, type StationOrderRow } from '@/pharmacy/utils/stationOrders'
import { useInpatientStation, type OrderListHandle } from './useInpatientStation'

const feedback = vi.hoisted(() => ({ warning: vi.fn(), success: vi.fn(), error: vi.fn(), info: vi.fn() }))
vi.mock('@/shell/utils/feedback', () => ({ toast: feedback }))

const patients = [
  { id: 11, patientName: '王一', bedNo: '3', inpatientNo: 'ZY01', wardName: '内科一病区' },
  { id: 12, patientName: '李二', bedNo: '5', inpatientNo: 'ZY02', wardName: '内科一病区' },
]
const rowsOf = (id: number, name: string, count: number, batchNo = `B${id}`): StationOrderRow[] =>
  toStationRows([
    { id, executeId: id * 10, orderName: name, price: '0.55', totalQuantity: `${count}粒`, batchNo },
  ])

/** Lists whose ticked rows the test sets, as the tables would after loading. */
function lists() {
  const ticked = new Map<string, StationOrderRow[]>()
  const handle = (id: string): OrderListHandle => ({
    getSelectedRows: () => ticked.get(id) ?? [],
    selectAll: vi.fn(),
    clearSelection: () => ticked.set(id, []),
  })
  return { ticked, handle }
}

function station(tree = { getPatientList: vi.fn(), executeDate: '2026-12-17', pharmacyId: 3 }) {
  const l = lists()
  const s = useInpatientStation({ tree: () => tree, list: l.handle })
  return { s, ticked: l.ticked, tree }
}

beforeEach(() => vi.clearAllMocks())

/** The test window has no printing; the station's print goes to this stand-in. */
function stubPrint(impl: () => void) {
  const print = vi.fn(impl)
  Object.defineProperty(window, 'print', { value: print, configurable: true, writable: true })
  return print
}

describe('inpatient pharmacy station', () => {
  it('reads 批量调配 with the total once ticked rows span two patients', () => {
    const { s, ticked } = station()
    s.onTabChange(PharmacyStationTab.DISPATCH)
    s.onBatchChange(patients)
    expect(s.shownPatients.value).toHaveLength(2)
    s.setSelectionCount('11', 2)
    expect([s.dispatchLabel.value, s.totalSelected.value]).toEqual(['调配', 2])
    s.setSelectionCount('12', 1)
    expect([s.dispatchLabel.value, s.dispenseLabel.value, s.totalSelected.value]).toEqual([
      '批量调配',
      '批量发药',
      3,
    ])

    ticked.set('11', rowsOf(1, '阿莫西林胶囊', 6))
    ticked.set('12', rowsOf(2, '布洛芬片', 2))
    const request = s.startDispatch()
    expect(request?.ids).toEqual([10, 20])
    expect(request?.date).toBe('2026-12-17')
    expect(request?.rows.map((r) => [r.id, r.batchNo])).toEqual([
      ['10', 'B1'],
      ['20', 'B2'],
    ])
    // A patient unticked in the tree takes its count with it.
    s.onBatchChange([patients[0]])
    expect([s.dispatchLabel.value, s.totalSelected.value]).toEqual(['调配', 2])
  })

  it('shows the current patient when none is ticked and clears the ticks on a tab change', () => {
    const { s } = station()
    s.onSelect(patients[1])
    s.onTabChange(PharmacyStationTab.DISPENSE)
    expect(s.shownPatients.value).toEqual([patients[1]])
    expect(s.accent.value).toBe('#e6a23c')
    s.onBatchChange(patients)
    s.onTabChange(PharmacyStationTab.DISPATCH)
    expect(s.shownPatients.value).toEqual([patients[1]])
    expect(s.accent.value).toBe('#409eff')
  })

  it.each([
    ['dispatch', () => station().s.startDispatch(), '请先选择要调配的医嘱'],
    ['dispense', () => station().s.startDispense('dispense'), '请先选择要发药的医嘱'],
    ['print', () => station().s.startDispense('print'), '请先选择要打印的医嘱'],
  ])('%s with nothing ticked warns', (_, start, message) => {
    expect(start()).toBeNull()
    expect(feedback.warning).toHaveBeenCalledWith(message)
  })

  it('prints the ticked rows as they were, after the dialog closed and the lists reloaded', async () => {
    const { s, ticked, tree } = station()
    s.onTabChange(PharmacyStationTab.DISPENSE)
    s.onBatchChange(patients)
    ticked.set('11', rowsOf(1, '阿莫西林胶囊', 6))
    ticked.set('12', rowsOf(2, '阿莫西林胶囊', 4, 'B1'))
    const request = s.startDispense('dispense')!
    expect(request.multiplePatients).toBe(true)

    const order: string[] = []
    const print = stubPrint(() => {
      order.push('print')
      // What is on paper at the moment of printing.
      expect(s.sheet.value?.lines).toEqual([
        expect.objectContaining({ name: '阿莫西林胶囊', count: '10', unit: '粒', amount: '5.50' }),
      ])
    })
    const token = s.reloadToken.value
    await s.printDispensed(
      request,
      { sheetType: 'summary', scopes: ['westCommon'], dispenser: '赵药师' },
      () => order.push('close'),
    )
    expect(order).toEqual(['close', 'print'])
    expect(print).toHaveBeenCalledTimes(1)
    // The lists were cleared and asked again, yet the sheet keeps what was dispensed.
    expect(ticked.get('11')).toEqual([])
    expect(s.reloadToken.value).toBe(token + 1)
    expect(tree.getPatientList).toHaveBeenCalled()
    expect(s.sheet.value).toMatchObject({
      scopes: '西药普通',
      dispenser: '赵药师',
      total: '5.50',
      date: '2026-12-17',
    })
  })

  it('prints the detail sheet per patient without dispensing in print mode', async () => {
    const { s, ticked, tree } = station()
    s.onTabChange(PharmacyStationTab.DISPENSE)
    s.onSelect(patients[0])
    ticked.set('11', rowsOf(1, '阿莫西林胶囊', 6))
    const request = s.startDispense('print')!
    stubPrint(() => undefined)
    await s.printDispensed(request, { sheetType: 'detail', scopes: ['all'], dispenser: '' }, () => undefined)
    expect(tree.getPatientList).not.toHaveBeenCalled()
    expect(s.sheet.value?.scopes).toBe('全部')
    expect(s.sheet.value?.patients).toEqual([
      {
        title: '王一 / 3床 / ZY01 / 内科一病区',
        lines: [expect.objectContaining({ count: '6', amount: '3.30', batchNo: 'B1' })],
      },
    ])
  })
})
