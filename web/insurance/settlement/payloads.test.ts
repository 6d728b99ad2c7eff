import { describe, expect, it } from 'vitest'
import { buildFeeLines } from './feeLines'
import { codesWithoutIds, goodsReportRows, revocationInfo, storedCodeIds, traceIdLists } from './payloads'
import { chronicSettlePayload } from './chronic'
import type { BillLine, SettlementForm } from './types'

const form = {
  med_type: '14',
  psn_setlway: '01',
  vali_flag: '1',
  local_insurance_coverage: '1',
  acct_used_flag: '1',
  insutype: '310',
  dise_codg: 'M03900',
  dise_name: '高血压',
  diag_type: '1',
  insuplc_admdvs: '610100',
  psn_no: 'P1',
  psn_name: '张建国',
  certno: '610102196505123418',
  psn_cert_type: '01',
  doctorName: '王建国',
  doctorCode: 'D001',
  fund_pay_sumamt: '',
  psn_part_amt: '',
  medfee_sumamt: '',
} as SettlementForm
const bill = { id: 42, code: 'SF0001', children: [{ rxno: 'RX9' }] }
const lines: BillLine[] = [
  {
    id: 1,
    hisCode: 'XJ01',
    projectCode: 'G1',
    projectName: '阿莫西林胶囊',
    batchNo: 'B1',
    startTime: '2026-01-01',
    endTime: '2028-01-01',
    projectPrice: '1.20',
    num: 3,
    isSeparate: 0,
    traceCodeList: [
      { id: 5, traceCode: '81234567890123456789' },
      { id: 6, traceCode: '81234567890123456790' },
    ],
  },
  { id: 2, projectName: '注射费', projectPrice: '0.50', num: 1 },
  {
    id: 3,
    hisCode: 'XJ02',
    batchNo: 'B2',
    projectPrice: '2',
    num: 1,
    traceCodeList: [{ id: 7, traceCode: 'X' }],
  },
]

describe('after the settlement', () => {
  it('the goods report takes the lines with batch and production date, and leaves the fee lines whole', () => {
    const fee = buildFeeLines(lines, { clinic: true })
    const report = goodsReportRows(fee, form, bill, { setl_id: 'ST1', mdtrt_id: 'MD1' })
    expect(fee).toHaveLength(3)
    expect(report.lines.map((l) => l.id)).toEqual([1])
    expect(report.rows[0]).toMatchObject({
      med_list_codg: 'XJ01',
      fixmedins_hilist_id: 'G1',
      fixmedins_bchno: 'B1',
      bchno: 'B1',
      phar_prac_cert_no: 'D001',
      setl_id: 'ST1',
      mdtrt_sn: 'MD1',
      manu_date: '2026-01-01',
      expy_end: '2028-01-01',
      rxno: 'RX9',
      finl_trns_pric: '1.20',
      rtal_docno: 'SF0001',
      sel_retn_cnt: 3,
      MDTRT_SETL_TYPE: '1',
      drug_trac_info: [
        { drug_trac_codg: '81234567890123456789' },
        { drug_trac_codg: '81234567890123456790' },
      ],
    })
    expect(traceIdLists(report.lines)).toEqual([[5, 6]])
    // The chronic-disease sale that follows still gets every line.
    const sale = chronicSettlePayload(form, bill, fee, { setlinfo: { setl_id: 'ST1' }, setldetail: [] }, {})
    expect((sale.drugDetail as unknown[]).length).toBe(3)
  })

  it('marks a code scanned at the desk (no id on the page) under the id its bill stored it with', () => {
    const fee = buildFeeLines(
      [
        {
          ...lines[0]!,
          traceCodeList: [
            { traceCode: 'T-DESK', splitFlag: 0 },
            { id: 7, traceCode: 'T-SAVED', splitFlag: 0 },
          ],
        },
      ],
      { clinic: true },
    )
    expect(codesWithoutIds(fee)).toBe(true)
    const stored = storedCodeIds([
      {
        projectList: [
          {
            traceCodeList: [
              { id: 41, traceCode: 'T-DESK' },
              { id: 7, traceCode: 'T-SAVED' },
            ],
          },
        ],
      },
    ])
    expect(traceIdLists(fee, stored)).toEqual([[41, 7]])
    expect(traceIdLists(fee)).toEqual([[7]])
  })

  it('no line with a batch number: no report and no code to mark', () => {
    const fee = buildFeeLines(
      lines.map((l) => ({ ...l, batchNo: '' })),
      { clinic: true },
    )
    const report = goodsReportRows(fee, form, bill, { setl_id: 'ST1' })
    expect(report.rows).toEqual([])
    expect(traceIdLists(report.lines)).toEqual([])
  })

  it('a revocation record keeps the answer amounts over the form empty ones, at a clinic and at a drugstore', () => {
    const answer = { setl_id: 'ST2', fund_pay_sumamt: -2.88, psn_part_amt: -1.22, medfee_sumamt: -4.1 }
    const revoked = { setl_id: 'ST1', psn_type: '11', clr_way: '1', psn_no: 'P1' }
    for (const clinic of [true, false]) {
      expect(revocationInfo(form, answer, revoked, clinic)).toMatchObject({
        setl_id: 'ST2',
        fund_pay_sumamt: -2.88,
        psn_part_amt: -1.22,
        medfee_sumamt: -4.1,
        dise_codg: 'M03900',
      })
    }
    expect(revocationInfo(form, answer, revoked, false)).toMatchObject({ psn_type: '11', clr_way: '1' })
  })
})
