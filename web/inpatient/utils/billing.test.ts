import { describe, expect, it } from 'vitest'
import {
  addItem,
  billingPayload,
  billingWarning,
  changeCountUnit,
  countText,
  formatPriceText,
  newBill,
  normalQuantity,
  rowAmount,
  rowFromItem,
  rowPrice,
} from '@/inpatient/utils/billing'

const tablets = {
  projectName: '阿莫西林胶囊',
  unit: '盒',
  minUnit: '片',
  split: 1,
  splitPrice: 0.5,
  retailPrice: 12,
  price: '12',
  inventoryId: 7,
}

describe('bill rows', () => {
  it('a split drug counts in minUnit at its split price; back to the box converts the count', () => {
    const bill = newBill('3')
    const row = rowFromItem(tablets, bill)
    expect(row.countUnit).toBe('片')
    row.quantity = 24
    expect(formatPriceText(rowPrice(row))).toBe('0.50')
    expect(formatPriceText(rowAmount(row))).toBe('12.00')
    changeCountUnit(row, '盒')
    expect([row.quantity, formatPriceText(rowPrice(row)), formatPriceText(rowAmount(row))]).toEqual([
      1,
      '12.00',
      '12.00',
    ])
  })

  it('项目分类 shows the class name the search answers beside its code', () => {
    expect(
      rowFromItem({ ...tablets, financeType: '0101', financeTypeName: '西药费' }, newBill('3')).category,
    ).toBe('西药费')
    expect(rowFromItem({ ...tablets, financeType: '0101' }, newBill('3')).category).toBe('0101')
  })

  it.each([
    [{ ...tablets, split: 0 }, '12.00'],
    [{ projectName: 'x', price: 'abc' }, '0.00'],
    [{ projectName: 'x', price: '3.5' }, '3.50'],
  ])('unit price of %o', (item, price) => {
    expect(formatPriceText(rowPrice(rowFromItem(item, newBill(1))))).toBe(price)
  })

  it.each([
    ['', 1],
    [0, 1],
    [-3, 1],
    [2, 2],
  ])('quantity %o becomes %o', (entry, n) => expect(normalQuantity(entry)).toBe(n))

  it('a scanned item already in the bill adds 1; a picked one adds a row', () => {
    const bill = newBill(1)
    addItem(bill, tablets, true)
    addItem(bill, tablets, true)
    addItem(bill, tablets, false)
    expect(bill.rows.map((r) => r.quantity)).toEqual([2, 1])
  })
})

describe('saving bills', () => {
  it('counts valid rows, warns for no rows and for the first bill without a time', () => {
    const one = newBill(1)
    const two = newBill(1)
    one.rows.push({ ...rowFromItem(tablets, one), projectName: '  ' })
    expect(billingWarning([one, two])).toBe('请至少添加一条有效的记账项目')
    addItem(two, tablets, false)
    one.billTime = '2026-12-17 08:00:00'
    expect(countText([one, two])).toBe('共 1 项/2 单')
    expect(billingWarning([one, two])).toBe('"新增单据2"请选择记账时间')
    two.billTime = '2026-12-17 09:00:00'
    expect(billingWarning([one, two])).toBeNull()
    expect(billingPayload(5, [one, two])).toEqual({
      admissionId: 5,
      bills: [
        {
          billTime: '2026-12-17 09:00:00',
          rows: [{ type: '1', inventoryId: 7, pharmacyId: 1, quantity: 1, countUnit: '片' }],
        },
      ],
    })
  })
})
