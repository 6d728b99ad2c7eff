import { describe, expect, it } from 'vitest'
import type { ChargeBill, ChargeItem } from '@/front-desk/types'
import type { ChsSettlementRow } from '@/insurance/api/records'
import {
  amountText,
  buildSettlementBill,
  codedText,
  genderText,
  normalizeRow,
  startQuestion,
  statementPdf,
  statusOf,
  visitNoText,
} from './records'

const row = (over: Partial<ChsSettlementRow> = {}): ChsSettlementRow => ({
  chargeId: 9,
  code: 'SF001',
  patientName: '王五',
  certNo: '610000',
  settleStatus: 0,
  settleLookupFailed: false,
  ...over,
})

describe('list cells', () => {
  it.each([
    ['1', '男'],
    [2, '女'],
    ['0', '未知'],
    ['9', '9'],
    ['', '--'],
    [null, '--'],
  ])('gender %j reads %s', (v, shown) => expect(genderText(v)).toBe(shown))

  it.each([
    ['12.5', '12.50'],
    [0, '0.00'],
    ['-3.456', '-3.46'],
    ['', '--'],
    [null, '--'],
    ['abc', '--'],
  ])('amount %j reads %s', (v, shown) => expect(amountText(v)).toBe(shown))

  it.each([
    [{ outpatientCode: 'MZ01', registrationId: 5 }, 'MZ01'],
    [{ outpatientCode: '', registrationId: 5 }, '5'],
    [{ outpatientCode: '', registrationId: null }, '--'],
  ])('就诊号 of %j is %s', (over, shown) => expect(visitNoText(row(over))).toBe(shown))

  it('a coded cell takes the server name, else the dictionary label, else "--"', () => {
    const labels = { '310': '职工基本医疗保险' }
    expect(codedText('居民', '310', labels)).toBe('居民')
    expect(codedText('', '310', labels)).toBe('职工基本医疗保险')
    expect(codedText('', '999', labels)).toBe('--')
  })

  it.each([
    [1, 1],
    ['2', 2],
    [0, 0],
    [3, 0],
    ['x', 0],
    ['', 0],
    [null, 0],
    [undefined, 0],
    [1.5, 0],
    [true, 0],
  ])('status %j counts as %i', (v, status) => expect(statusOf(v)).toBe(status))

  it('a listed row gets a numeric status and a lookup flag', () => {
    const r = normalizeRow({ chargeId: 1, settleStatus: '1', settleLookupFailed: 'yes' })
    expect(r.settleStatus).toBe(1)
    expect(r.settleLookupFailed).toBe(false)
    expect(normalizeRow({ chargeId: 1, settleLookupFailed: true }).settleLookupFailed).toBe(true)
  })

  it('asks a first settlement with the amount and a repeat without it', () => {
    expect(startQuestion(row({ totalPrice: '4.1' }))).toEqual({
      title: '医保结算确认',
      message: '患者：王五，收费单号：SF001，金额：4.10 元。确认发起医保结算？',
    })
    expect(startQuestion(row({ settleStatus: 2, patientName: '' }))).toEqual({
      title: '重新结算确认',
      message: '患者：--，收费单号：SF001。上次结算已撤销，确认重新发起医保结算？',
    })
  })
})

const line = (name: string, over: Partial<ChargeItem> = {}): ChargeItem => ({
  id: name,
  projectName: name,
  chsCode: `C-${name}`,
  price: '1.20',
  countPrice: '3.60',
  num: 3,
  status: 3,
  ...over,
})

const charge = (groups: ChargeBill['chargeGroups'], over: Partial<ChargeBill> = {}): ChargeBill => ({
  id: 77,
  code: 'SF077',
  status: 3,
  paymentType: 6,
  totalPrice: '3.60',
  outpatientCode: 'MZ77',
  chargeGroups: groups,
  ...over,
})

describe('the settlement bill', () => {
  it('keeps lines of statuses 1, 2, 3 and 8 with their price, amount, usage and prescription number', () => {
    const usage = { doseCount: 2, frequency: 'bid' }
    const bill = buildSettlementBill(
      charge([
        {
          id: 1,
          type: 3,
          usageInfo: usage,
          projectList: [
            line('a', { status: 1 }),
            line('b', { status: 2 }),
            line('c', { status: 3 }),
            line('d', { status: 8 }),
            line('refunded', { status: 4 }),
            line('returned', { status: 0 }),
            line('closed', { status: 5 }),
          ],
        },
      ]),
      row(),
    )
    expect(bill.children?.map((l) => l.projectName)).toEqual(['a', 'b', 'c', 'd'])
    expect(bill.children?.[0]).toMatchObject({
      chargeId: 77,
      rxno: 'MZ77',
      projectPrice: '1.20',
      projectCount: '3.60',
      usageInfo: usage,
    })
    expect(bill).toMatchObject({ id: 77, chargeId: 77, code: 'SF077', ipt_otp_no: 'SF077', orderPrice: 3.6 })
  })

  it('a refunded line without an insurance code neither blocks nor joins the bill', () => {
    const bill = buildSettlementBill(
      charge([{ id: 1, type: 6, projectList: [line('kept'), line('gone', { status: 4, chsCode: '' })] }]),
      row(),
    )
    expect(bill.children?.map((l) => l.projectName)).toEqual(['kept'])
  })

  it('names the lines without an insurance code, five names at most', () => {
    const noCode = [line('x', { chsCode: '', projectName: '', projectCode: 'P-X' })]
    const both = charge([{ id: 2, type: 6, projectList: [line('ok'), ...noCode] }])
    expect(() => buildSettlementBill(both, row())).toThrow('以下项目缺少医保编码，无法结算：P-X')
    const sixWithoutCode = ['a', 'b', 'c', 'd', 'e', 'f'].map((n) => line(n, { chsCode: '' }))
    expect(() =>
      buildSettlementBill(charge([{ id: 1, type: 6, projectList: [line('ok'), ...sixWithoutCode] }]), row()),
    ).toThrow(/：a、b、c、d、e$/)
  })

  it('stops at drug lines without trace codes, herbs included, but not at materials or services', () => {
    const traced = { traceCodeList: [{ traceCode: '81234567890123456789', splitFlag: 0 }] }
    const herbs = ['h1', 'h2'].map((n) => line(n, { traceCodeList: [] }))
    const drugs = [
      line('', { projectType: 1 }),
      line('d-own', { projectType: 1, traceCode: '8100' }),
      line('d-list', { projectType: 1, ...traced }),
      line('syringe', { projectType: 1, projectCategory: 'MEDICAL_CONSUMABLES' }),
      line('exam', { projectType: 2 }),
    ]
    const bill = charge([
      { id: 1, type: 5, projectList: herbs },
      { id: 2, type: 6, projectList: drugs },
    ])
    expect(() => buildSettlementBill(bill, row())).toThrow('以下药品未采集追溯码，无法结算：h1、h2、未知药品')
    const fine = charge([{ id: 2, type: 6, projectList: drugs.slice(1) }])
    expect(buildSettlementBill(fine, row()).children).toHaveLength(4)
    // An insurance code missing is said first.
    const both = charge([{ id: 2, type: 6, projectList: [line('x', { chsCode: '' }), ...herbs] }])
    expect(() => buildSettlementBill(both, row())).toThrow('以下项目缺少医保编码')
  })

  it.each([
    // whole quantity, refunded, amount -> settled quantity and amount
    ['nothing refunded', { num: 3, countPrice: '3.60' }, '3', '3.60'],
    ['two of three refunded', { num: 3, refundNum: 2, countPrice: '3.60' }, '1', '1.20'],
    ['a share rounded to the fen', { num: 8, refundNum: 3, countPrice: '1.01' }, '5', '0.63'],
    [
      'status 8: refundedNum, not the quantity waiting',
      { num: 4, status: 8, refundNum: 1, refundedNum: 2, countPrice: '8.00' },
      '2',
      '4.00',
    ],
    [
      'a desk herb: its whole quantity',
      { num: 2.5, totalCount: 7.5, refundNum: 2.5, countPrice: '2.64' },
      '5',
      '1.76',
    ],
  ])('settles what is left: %s', (_, over, num, amount) => {
    const bill = buildSettlementBill(charge([{ id: 1, type: 6, projectList: [line('l', over)] }]), row())
    expect(bill.children?.[0]).toMatchObject({ num, projectCount: amount })
  })

  it('leaves out a line refunded whole while it waits in status 3', () => {
    const bill = buildSettlementBill(
      charge([{ id: 1, type: 6, projectList: [line('kept'), line('gone', { refundNum: 3 })] }]),
      row(),
    )
    expect(bill.children?.map((l) => l.projectName)).toEqual(['kept'])
  })

  it.each([
    ['no groups', charge(undefined)],
    ['only refunded lines', charge([{ id: 1, type: 6, projectList: [line('r', { status: 4 })] }])],
  ])('%s: nothing to settle', (_, c) =>
    expect(() => buildSettlementBill(c, row())).toThrow('该收费单没有可结算的收费明细'),
  )

  it('refuses a bill not paid by the insurance', () => {
    expect(() => buildSettlementBill(charge([], { paymentType: 1 }), row())).toThrow(
      '该收费单不是医保支付方式，无法发起医保结算',
    )
  })

  it('takes the person from the registration, else from the row', () => {
    const withPatient = charge([{ id: 1, type: 6, projectList: [line('a')] }], {
      registration: {
        patient: { name: '李四', idCard: '6101', certType: '02' },
      } as ChargeBill['registration'],
      totalPrice: '',
    })
    expect(buildSettlementBill(withPatient, row())).toMatchObject({
      psn_name: '李四',
      certno: '6101',
      mdtrt_cert_type: '02',
      orderPrice: 0,
    })
    const bare = charge([{ id: 1, type: 6, projectList: [line('a')] }])
    expect(buildSettlementBill(bare, row())).toMatchObject({
      psn_name: '王五',
      certno: '610000',
      mdtrt_cert_type: '01',
    })
  })
})

describe('the statement file', () => {
  const pdf = () => new Blob(['%PDF-1.4 body'], { type: 'application/pdf' })
  const whole = (data: unknown) => ({ data, headers: {}, status: 200 })

  it('accepts a PDF, handed back whole or as the file', async () => {
    const file = pdf()
    await expect(statementPdf(whole(file))).resolves.toBe(file)
    await expect(statementPdf(file)).resolves.toBe(file)
  })

  it.each([
    [
      'a JSON refusal shows its message',
      new Blob(['{"code":500,"message":"未查询到结算信息"}'], { type: 'application/json' }),
      '未查询到结算信息',
    ],
    [
      'a JSON body without a message',
      new Blob(['{"code":500}'], { type: 'application/json;charset=utf-8' }),
      '结算单打印失败',
    ],
    ['JSON that does not parse', new Blob(['<html>'], { type: 'application/json' }), '结算单打印失败'],
    ['a page', new Blob(['<html></html>'], { type: 'text/html' }), '结算单打印失败'],
    [
      'a PDF type without the PDF header',
      new Blob(['<script>'], { type: 'application/pdf' }),
      '结算单打印失败',
    ],
    [
      'PDF bytes of another type',
      new Blob(['%PDF-1.4'], { type: 'application/octet-stream' }),
      '结算单打印失败',
    ],
    ['an envelope that is no file', { code: 500, message: '医保服务未连接' }, '医保服务未连接'],
    ['nothing', undefined, '结算单打印失败'],
  ])('%s', async (_, answer, message) => {
    await expect(statementPdf(whole(answer))).rejects.toThrow(message)
  })
})
