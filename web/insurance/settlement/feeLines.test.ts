import { describe, expect, it } from 'vitest'
import { buildFeeLines, feeTotal, settleAmount } from './feeLines'
import type { BillLine } from './types'

const lines: BillLine[] = [
  {
    id: 11,
    rxno: 'RX1',
    projectCode: 'XY001',
    projectName: '阿莫西林胶囊',
    hisCode: 'XJ01CAA040A001010100001',
    hisName: '阿莫西林',
    num: 3,
    projectPrice: '1.20',
    projectCount: '3.60',
    createdAt: '2026-12-16 09:00:00',
    usageInfo: { doseCount: 2, frequency: 'tid' },
    dose: 9,
    traceCodeList: [
      { id: 1, traceCode: '81234567890123456789', splitFlag: 0 },
      { id: 2, traceCode: '81234567890123456790', splitFlag: 1 },
    ],
  },
  {
    id: 12,
    rxno: 'RX1',
    projectName: '注射费',
    num: 1,
    projectPrice: '0.50',
    projectCount: '0.50',
    dose: '1次',
    days: 3,
  },
]

describe('fee lines', () => {
  it('numbers the lines and maps the bill fields; a drugstore sends no prescription number', () => {
    const [a, b] = buildFeeLines(lines, { clinic: true, now: '2026-12-16 10:00:00' })
    expect(a).toMatchObject({
      feedetl_sn: 1,
      rxno: 'RX1',
      rx_circ_flag: '0',
      fee_ocur_time: '2026-12-16 09:00:00',
      med_list_codg: 'XJ01CAA040A001010100001',
      med_list_name: '阿莫西林',
      medins_list_codg: 'XY001',
      medins_list_name: '阿莫西林胶囊',
      det_item_fee_sumamt: '3.60',
      cnt: 3,
      pric: '1.20',
      // the group's usage wins over the line's dose
      sin_dos_dscr: 2,
      used_frqu_dscr: 'tid',
      drug_trac_info: [
        { feedetl_sn: 1, drug_trac_codg: '81234567890123456789', trdn_flag: 0 },
        { feedetl_sn: 1, drug_trac_codg: '81234567890123456790', trdn_flag: 1 },
      ],
    })
    expect(b).toMatchObject({
      feedetl_sn: 2,
      fee_ocur_time: '2026-12-16 10:00:00',
      med_list_codg: '',
      sin_dos_dscr: '1次',
      used_frqu_dscr: '',
      prd_days: 3,
      medc_way_dscr: '',
      drug_trac_info: [],
    })
    expect(buildFeeLines(lines, { clinic: false }).map((l) => l.rxno)).toEqual(['', ''])
  })

  it.each([
    // 1.20 x 3 + 0.50 x 1, exactly: no float residue in the header or in medfee_sumamt
    [lines, '99', '4.10'],
    [
      [
        { num: 3, projectPrice: 0.1 },
        { num: 1, projectPrice: 0.2 },
      ],
      '',
      '0.50',
    ],
    [[{ num: '2', projectPrice: '6.25' }], '', '12.50'],
    // a line's own amount counts: herbs at 0.25/g, 2.5 g a dose, 3 doses ask 1.89, not 0.25 x 7.5
    [[{ num: 7.5, projectPrice: 0.25, projectCount: 1.89 }], '', '1.89'],
    [
      [
        { num: 7.5, projectPrice: 0.25, projectCount: '1.89' },
        { num: 2, projectPrice: 0.55 },
      ],
      '',
      '2.99',
    ],
    // no line: the bill's own price
    [[], '7.5', '7.50'],
    [[], undefined, ''],
  ] as [BillLine[], unknown, string][])(
    'the amount of %j (bill price %s) is %s',
    (bill, orderPrice, expected) => {
      const fee = buildFeeLines(bill, { clinic: true })
      expect(settleAmount(feeTotal(fee), orderPrice)).toBe(expected)
    },
  )
})
