import { describe, expect, it } from 'vitest'
import {
  codeGroups,
  deployTotal,
  executionCodes,
  openDeployRows,
  scanCode,
  scanCounts,
  toDeployRow,
  type DeployRow,
} from './deployRows'
import { toStationRows } from './stationOrders'

// Two executions as the dispense detail lists them: the batch, the packages to scan and the units.
const serverRows = [
  {
    id: 7,
    executeId: 701,
    orderName: '阿莫西林胶囊',
    projectName: '阿莫西林胶囊',
    batchNo: 'B2026',
    enterprise: '华联制药',
    collectAmount: 1,
    retailUnit: '粒',
    warehousingUnit: '盒',
    price: '0.55',
    totalQuantity: '6粒',
    inventoryBookNumStr: '2盒4粒',
  },
  {
    id: 8,
    executeId: 801,
    orderName: '一次性注射器',
    batchNo: 'S1',
    manufacturer: '康达',
    collectAmount: 2,
    price: 1.2,
    // A long-term order: the execution takes the day's 2 of the order's 6.
    totalQuantity: '6支',
    quantity: '2支',
  },
]
const opened = () => openDeployRows(toStationRows(serverRows).map(toDeployRow))
const code = (n: number, c = '1') => c.repeat(n)

describe('deploy rows', () => {
  it('take batch, manufacturer, collect count and units from the server rows', () => {
    const [a, b] = opened()
    expect(a).toMatchObject({
      id: '701',
      drugName: '阿莫西林胶囊',
      batchNo: 'B2026',
      manufacturer: '华联制药',
      collectAmount: '1',
      collectCodes: '1',
      saleAmount: '6',
      splitUnit: '粒',
      retailUnit: '粒',
      warehousingUnit: '盒',
      amount: '3.30',
      stock: '2盒4粒',
      dispenseProjectId: '701',
    })
    expect(b).toMatchObject({
      manufacturer: '康达',
      saleAmount: '2支',
      collectCodes: '2',
      amount: '2.40',
      retailUnit: '',
      warehousingUnit: '',
    })
    expect(deployTotal([a, b])).toBe('5.70')
    expect(scanCounts([a, b], 'trace')).toEqual({ scanned: 0, left: 3 })
  })

  it.each([
    ['a 19-character trace code', 'trace', code(19), '追溯码格式错误，需20位及以上字符'],
    ['a 3-character barcode', 'barcode', '693', '条形码格式错误，至少4位字符'],
    ['an empty box', 'trace', '  ', '请输入码'],
  ] as const)('refuse %s', (_, mode, text, message) => {
    expect(scanCode(opened(), text, mode)).toEqual({ kind: 'refused', message })
  })

  it.each([
    ['a 20-character trace code', 'trace', code(20)],
    ['a 40-character trace code', 'trace', code(40)],
    ['a 4-character barcode', 'barcode', '6931'],
  ] as const)('take %s in the first row that still wants codes', (_, mode, text) => {
    const outcome = scanCode(opened(), text, mode)
    expect(outcome.kind).toBe('taken')
    if (outcome.kind !== 'taken') return
    const list = mode === 'trace' ? outcome.rows[0].traceCodes : outcome.rows[0].barcodeCodes
    // The capsule sells split packages, so its codes are of the retail unit.
    expect(list).toEqual([{ code: text, splitFlag: 1 }])
  })

  it('fills rows in order, refuses a repeat by naming its row, and ends full', () => {
    let rows: DeployRow[] = opened()
    const codes = ['2'.repeat(20), '3'.repeat(20), '4'.repeat(20)]
    for (const c of codes) {
      const outcome = scanCode(rows, c, 'trace')
      if (outcome.kind !== 'taken') throw new Error(outcome.message)
      rows = outcome.rows
    }
    expect(rows.map((r) => r.traceCodes.length)).toEqual([1, 2])
    expect(rows[1].traceCodes[0].splitFlag).toBe(0)
    expect(scanCode(rows, codes[1], 'trace')).toEqual({
      kind: 'refused',
      message: '该追溯码/条形码已在「一次性注射器」扫过',
    })
    expect(scanCode(rows, '5'.repeat(20), 'trace')).toEqual({
      kind: 'refused',
      message: '所有设置了采集数的记录追溯码/条形码已扫满',
    })
    expect(codeGroups(rows[0], 'trace')).toEqual([{ label: '粒', codes: codes[0] }])
    expect(codeGroups(rows[1], 'trace')).toEqual([{ label: '支', codes: `${codes[1]}、${codes[2]}` }])
    expect(codeGroups(rows[1], 'barcode')).toEqual([])
    expect(executionCodes(rows)).toEqual([
      { id: 701, traceCodes: [{ code: codes[0], splitFlag: 1 }] },
      {
        id: 801,
        traceCodes: [
          { code: codes[1], splitFlag: 0 },
          { code: codes[2], splitFlag: 0 },
        ],
      },
    ])
  })
})
