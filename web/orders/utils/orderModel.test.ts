import { describe, expect, it } from 'vitest'
import {
  applyDrugQuantity,
  changeApproach,
  countAccepted,
  drugCountPrice,
  drugRowFromStock,
  editDosage,
  reopenedDosage,
  servicePrice,
} from './drugQuantity'
import { buildAdministration, parseAdministration } from './orderAdministration'
import { buildCreateOrderPayloads } from './orderPayloads'
import { buildOrderInfoItems, formatOrderName } from './orderFormats'
import { normalizeOrderList, toRecordList } from './orderRows'
import {
  orderModeLabels,
  orderStatusLabel,
  orderStatusTagMap,
  orderTypeAliases,
  resolveOrderTypeCode,
  wardFeeTabs,
} from './orderCodes'
import type { DrugOrderRow } from '@/orders/types'

const pcList = [
  { text: '每8小时一次(q8h)', value: 8 },
  { text: '1次/日(qd)', value: 24 },
  { text: '必要时(prn)', value: '' },
]
const western = { pharmacyType: '1', pcList }
const chinese = { pharmacyType: '2', pcList }

describe('code sets', () => {
  it.each([
    [2, 2],
    ['7', 7],
    ['物资', 2],
    ['耗材', 2],
    ['药品', 1],
    ['xyz', 4],
    [undefined, 4],
    [null, 4],
  ])('resolveOrderTypeCode(%j) is %i', (value, code) => {
    expect(resolveOrderTypeCode(value)).toBe(code)
  })

  it('derives labels, aliases and tabs from one definition each', () => {
    expect(orderTypeAliases['2']).toEqual(['耗材', '物资'])
    expect(orderTypeAliases['4']).toBeUndefined()
    expect(orderModeLabels['0']).toBe('全部')
    expect(orderStatusLabel(9)).toBe('未知(9)')
    expect(orderStatusTagMap[3]).toEqual({ label: '已驳回', bgColor: '#f56c6c', tagType: 'danger' })
    expect(wardFeeTabs.map((t) => t.name)).toEqual(['byItem', 'byCategory', 'byDate', 'detail', 'prepay'])
  })
})

describe('parseAdministration', () => {
  it.each([
    ['{}', 1, ''],
    ['abc', 1, ''],
    ['5', 1, '5'],
    ['', 1, ''],
    [undefined, 1, ''],
  ])('%j gives the text %j and no fields', (raw, type, text) => {
    expect(parseAdministration(raw, type)).toEqual({ text, fields: {} })
  })

  it('writes each type its own way', () => {
    const drug = JSON.stringify({
      approach: '静滴',
      dose: 0.5,
      contentUnit: 'g',
      frequency: '1次/日(qd)',
      ivgtt: '40滴/分',
      days: '3',
    })
    expect(parseAdministration(drug, 1).text).toBe('静滴 0.5g 1次/日(qd) 40滴/分 3天')
    expect(parseAdministration(JSON.stringify({ parts: '左膝，右膝', sampleType: '血液' }), 3).text).toBe(
      '左膝，右膝 血液',
    )
    expect(parseAdministration(JSON.stringify({ count: 2, countUnit: '个' }), 2).text).toBe('2个')
    expect(parseAdministration(JSON.stringify({ count: 2 }), 4).text).toBe('')
  })
})

describe('normalizeOrderList', () => {
  it('takes the count from the administration, the parts or the total quantity', () => {
    const [fromQuantity, fromParts, fromAdmin] = normalizeOrderList([
      { orderType: 1, orderMode: 0, totalQuantity: '6支', administration: '{}' },
      { orderType: 3, orderMode: 2, administration: JSON.stringify({ parts: '头部，胸部' }) },
      {
        orderType: '2',
        orderMode: 1,
        totalQuantity: '9盒',
        administration: JSON.stringify({ count: 3, countUnit: '个' }),
      },
    ])
    expect(fromQuantity).toMatchObject({ count: 6, total: 6, countUnit: '支', unit: '支', orderMode: '全部' })
    expect(fromParts).toMatchObject({ count: 2, orderType: '服务', orderMode: '临时', parts: '头部，胸部' })
    expect(fromAdmin).toMatchObject({ count: 3, countUnit: '个', orderTypeNum: 2, administration: '3个' })
  })

  it('fills classes from the project and names from their second fields', () => {
    const [row] = normalizeOrderList([
      {
        orderType: '药品',
        project: { financeType: '11', projectTypeName: '西药' },
        createOperator: '护士甲',
        unitPrice: 1.5,
        pharmacist: '药师乙',
        administration: JSON.stringify({ dose: 'x', executiveDeptId: '12' }),
      },
    ])
    expect(row).toMatchObject({
      orderTypeNum: 0,
      orderType: '药品',
      financeType: '11',
      projectTypeName: '西药',
      createDoctor: '护士甲',
      price: 1.5,
      checkDoctor: '药师乙',
      stopDoctor: '',
    })
    expect(row.dose).toBeUndefined()
  })

  it.each([
    [[{ id: 1 }], 1],
    [{ list: [{ id: 1 }, { id: 2 }] }, 2],
    [{ records: [{ id: 1 }] }, 1],
    [null, 0],
  ])('toRecordList of %j has %i rows', (answer, n) => {
    expect(toRecordList(answer)).toHaveLength(n)
  })
})

describe('create payloads', () => {
  const context = {
    admissionId: 7,
    inpatientNo: 'ZY1',
    patientId: 3,
    orderMode: 2,
    orderSubType: 1,
    pharmacyId: 5,
  }
  const drug = {
    orderType: '1',
    orderName: '阿莫西林',
    inventoryId: '88',
    projectId: '',
    approach: '口服',
    dose: '0.5',
    contentUnit: 'g',
    count: 6,
    unit: '粒',
    price: '1.20',
    skin: true,
  }

  it('a temporary drug order sends days "1", a long-term one an empty days', () => {
    const [temporary] = buildCreateOrderPayloads([drug], context)
    expect(temporary).toMatchObject({
      admissionId: 7,
      orderType: 1,
      orderMode: 2,
      projectName: '阿莫西林',
      inventoryId: 88,
      projectId: undefined,
      days: '1',
      dose: 0.5,
      doseUnit: 'g',
      count: 6,
      countUnit: '粒',
      price: 1.2,
      skin: 1,
      pharmacyId: 5,
    })
    expect(JSON.parse(temporary.administration!)).toEqual({
      approach: '口服',
      dose: 0.5,
      contentUnit: 'g',
      count: 6,
    })
    const [longTerm] = buildCreateOrderPayloads([{ ...drug, days: '3' }], { ...context, orderMode: 1 })
    expect(longTerm.days).toBe('')
  })

  it('free text travels without administration or item fields; a bare drug without administration', () => {
    const [text, bare] = buildCreateOrderPayloads(
      [
        { orderType: 4, orderName: '低盐饮食', entrust: '三餐' },
        { orderType: 1, orderName: 'B' },
      ],
      context,
    )
    expect(text).toEqual({
      admissionId: 7,
      inpatientNo: 'ZY1',
      patientId: 3,
      orderName: '低盐饮食',
      orderMode: 2,
      orderSubType: 1,
      orderType: 4,
      financeType: '',
      projectType: '',
      entrust: '三餐',
    })
    expect(bare).not.toHaveProperty('administration')
    expect(bare.count).toBe(1)
  })

  it('buildAdministration writes days only for a row marked temporary', () => {
    const row = { orderType: 1, approach: '口服', days: '2' }
    expect(buildAdministration({ ...row, orderModeNum: 1 })).toBe('{"approach":"口服"}')
    expect(buildAdministration({ ...row, orderModeNum: 2 })).toBe('{"approach":"口服","days":"2"}')
    expect(buildAdministration({ orderType: 3, parts: ['头', '颈'], acupointList: [] })).toBe(
      '{"parts":"头，颈"}',
    )
  })
})

describe('formatters', () => {
  it.each([
    [{ orderName: 'A', spec: '0.25g' }, 'A【0.25g】'],
    [{ orderName: 'A 0.25g', spec: '0.25g' }, 'A 0.25g'],
    [{ projectName: 'B', spec: ' ' }, 'B'],
    [{}, '-'],
  ])('formatOrderName(%j) is %j', (row, name) => {
    expect(formatOrderName(row)).toBe(name)
  })

  it('info items by type, empty ones left out', () => {
    const drug = { orderTypeNum: 1, orderName: 'A', approach: '口服', dose: 1, contentUnit: '片' }
    expect(buildOrderInfoItems(drug)).toEqual([
      { label: '药品', value: 'A' },
      { label: '用法', value: '口服 1片', small: true },
    ])
    const service = { orderTypeNum: 3, orderName: 'CT', count: 2, priceUnit: '次', entrust: '空腹' }
    expect(buildOrderInfoItems(service).map((i) => `${i.label}:${i.value}`)).toEqual([
      '服务:CT',
      '数量:2次',
      '嘱托:空腹',
    ])
    expect(buildOrderInfoItems(service, { hideDetail: true, hideTypeLabel: true })).toEqual([
      { label: '', value: 'CT' },
    ])
  })
})

describe('drug quantity', () => {
  const splitRow = (over: Partial<DrugOrderRow> = {}): DrugOrderRow => ({
    split: 1,
    unit: '盒',
    minUnit: '片',
    countUnit: '片',
    content: 0.25,
    contentUnit: 'g',
    dose: 0.5,
    ...over,
  })

  it('a split drug in its smallest unit: dosage from the dose, count from the frequency hours', () => {
    expect(applyDrugQuantity(splitRow({ frequency: '每8小时一次(q8h)' }), undefined, western)).toMatchObject({
      defaultDosage: 2,
      count: 6,
    })
    // No frequency, or one without hours, counts 24 hours.
    expect(applyDrugQuantity(splitRow(), undefined, western).count).toBe(2)
    expect(applyDrugQuantity(splitRow({ frequency: '必要时(prn)' }), undefined, western).count).toBe(2)
  })

  it('a unit change takes the original dosage and its dose; in the pack unit the count is 1', () => {
    const row = splitRow({ originDefaultDosage: 3, countUnit: '盒', count: 5 })
    expect(applyDrugQuantity(row, 'unit', western)).toMatchObject({
      defaultDosage: 3,
      dose: '0.75',
      count: 1,
    })
    expect(applyDrugQuantity(splitRow({ originDefaultDosage: 0 }), 'unit', western)).toMatchObject({
      defaultDosage: 1,
      dose: '0.25',
      count: 1,
    })
  })

  it('a pack-unit drug keeps a count it has and otherwise takes the proposed amount', () => {
    expect(applyDrugQuantity({ content: 0.1, dose: 0.3, count: 4 }, undefined, western)).toMatchObject({
      defaultDosage: 3,
      count: 4,
    })
    expect(applyDrugQuantity({ content: 0.1, dose: 0.3, amount: 1.2 }, undefined, western).count).toBe(2)
    expect(applyDrugQuantity({ count: 3 }, 'count', western).totalQuantity).toBe(3)
  })

  it('the chinese pharmacy counts the dosage', () => {
    expect(applyDrugQuantity({ defaultDosage: 10 }, undefined, chinese)).toMatchObject({
      count: 10,
      dose: 10,
    })
    expect(applyDrugQuantity({ defaultDosage: '' }, 'dosage', chinese).count).toBe(1)
    // A herb without a default dosage starts at dose and count 1, which its save takes.
    expect(drugRowFromStock({ unit: 'g' }, chinese)).toMatchObject({ defaultDosage: 1, dose: 1, count: 1 })
    expect(drugRowFromStock({ unit: 'g', defaultDosage: 0 }, chinese)).toMatchObject({ dose: 1, count: 1 })
    expect(applyDrugQuantity({ defaultDosage: 5, dose: 5 }, 'unit', chinese)).toMatchObject({
      defaultDosage: 1,
      dose: 0,
      count: 1,
    })
  })

  it('a dosage edit rounds up and the dose follows', () => {
    expect(editDosage(splitRow(), '1.2', western)).toMatchObject({ defaultDosage: 2, dose: '0.5', count: 2 })
    expect(editDosage(splitRow(), '', western)).toMatchObject({ dose: 0 })
  })

  it('a stock hit becomes a row in the unit its mode asks for', () => {
    const drug = { split: 1, unit: '盒', minUnit: '片', content: 0.25, defaultDosage: 2, amount: 0, count: 3 }
    const longTerm = drugRowFromStock(drug, { ...western, orderMode: 1 })
    expect(longTerm).toMatchObject({
      countUnit: '片',
      dose: '0.5',
      defaultDosage: 2,
      count: 2,
      totalQuantity: 3,
    })
    expect(drugRowFromStock(drug, { ...western, orderMode: 2 })).toMatchObject({ countUnit: '盒', count: 3 })
    expect(drugRowFromStock({ unit: '瓶', content: '' }, western)).toMatchObject({
      dose: '',
      defaultDosage: 1,
      count: 1,
    })
  })

  it.each([
    [{ dose: 0.5, content: 0.25 }, 2],
    [{ dose: 0.1, content: 0.25 }, 1],
    [{ dose: '', content: 0.25 }, 0],
  ])('reopened %j has dosage %i', (order, dosage) => {
    expect(reopenedDosage(order, western)).toBe(dosage)
  })
})

describe('prices and approach rules', () => {
  it('prices a split drug by its split price, others by the retail price, exactly', () => {
    const split = { split: 1, minUnit: '片', countUnit: '片', splitPrice: 0.1, retailPrice: 2, count: 3 }
    expect(drugCountPrice(split)).toBe('0.30')
    expect(drugCountPrice({ ...split, countUnit: '盒' })).toBe('6.00')
    expect(drugCountPrice({ price: 1.15, count: 3 })).toBe('3.45')
  })

  it('a price of 0 falls back to the next price', () => {
    const unpriced = { split: 1, minUnit: '片', countUnit: '片', splitPrice: 0, retailPrice: 2, count: 3 }
    expect(drugCountPrice(unpriced)).toBe('6.00')
    expect(drugCountPrice({ ...unpriced, retailPrice: 0, price: 1.5 })).toBe('4.50')
    expect(drugCountPrice({ ...unpriced, retailPrice: '0.00', price: '' })).toBe('0.00')
  })

  it('counts a service by its parts on a part location', () => {
    expect(servicePrice({ locationType: 'part', parts: '头，颈,胸', price: 10 })).toBe('30.00')
    expect(servicePrice({ locationType: 'part', partList: [{}, {}], price: 10 })).toBe('20.00')
    expect(servicePrice({ locationType: 'sample', count: 0, price: 10 })).toBe('10.00')
  })

  it('drip speed and skin test follow the approach; a self-supplied drug may count 0', () => {
    expect(changeApproach({ approach: '静滴', ivgtt: '40', skin: 1 }, '口服')).toEqual({
      approach: '口服',
      ivgtt: '',
      skin: 0,
    })
    expect(changeApproach({ ivgtt: '40', skin: 1 }, '静滴(ivgtt)')).toMatchObject({ ivgtt: '40', skin: 1 })
    expect(countAccepted({ count: 0, entrust: '自备药品' })).toBe(true)
    expect(countAccepted({ count: 0 })).toBe(false)
  })
})
