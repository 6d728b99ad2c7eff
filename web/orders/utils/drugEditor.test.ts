import { describe, expect, it } from 'vitest'
import {
  countProblem,
  drugCreateRow,
  duplicateScanWarning,
  firstStockProblem,
  needsStockCheck,
  newDrugRow,
  stockQuestion,
  type EditorDrugRow,
} from './drugEditor'

const pcList = [{ text: 'tid', value: 8 }]
const hit = {
  id: 301,
  projectId: 30,
  projectName: '阿莫西林胶囊',
  spec: '0.25g*24粒',
  unit: '盒',
  minUnit: '粒',
  split: 1,
  content: 0.25,
  contentUnit: 'g',
  retailPrice: 24,
  splitPrice: 1,
  defaultDosage: 2,
}

describe('adding a drug', () => {
  it('refuses a scanned drug already in the grid, but not in the Chinese-medicine pharmacy or by hand', () => {
    const rows = [{ inventoryId: '301', projectName: '阿莫西林胶囊' }]
    expect(duplicateScanWarning(rows, hit, true, '1')).toBe('药品「阿莫西林胶囊」已添加，请勿重复扫码')
    expect(duplicateScanWarning(rows, { ...hit, id: 999, inventoryId: 301 }, true, '1')).not.toBeNull()
    expect(duplicateScanWarning(rows, hit, true, '2')).toBeNull()
    expect(duplicateScanWarning(rows, hit, false, '1')).toBeNull()
    expect(duplicateScanWarning(rows, { ...hit, id: 302 }, true, '1')).toBeNull()
  })

  it('makes a computed row: a long-term split drug counts in its smallest unit', () => {
    const row = newDrugRow({ ...hit }, { pcList, orderMode: 1 })
    expect(row).toMatchObject({
      inventoryId: '301',
      countUnit: '粒',
      dose: '0.5',
      defaultDosage: 2,
      price: 24,
    })
    expect(row.count).toBe(2) // no frequency chosen: 24 hours, one dose a day
    expect(newDrugRow({ ...hit, retailPrice: undefined }, { pcList, orderMode: 2 })).toMatchObject({
      countUnit: '盒',
      retailPrice: 0,
      price: 0,
      splitPrice: 1,
    })
  })
})

describe('saving drugs', () => {
  const self: EditorDrugRow = { projectName: '自带药', inventoryId: 5, count: 0, entrust: '自备药品' }
  const plain: EditorDrugRow = { projectName: '维生素C', inventoryId: 6, count: 0 }

  it('lets a self-supplied drug go with count 0 and never asks the stock about it', () => {
    expect(countProblem([self])).toBeNull()
    expect(needsStockCheck(self)).toBe(false)
    expect(countProblem([self, plain, { ...plain, projectName: '其他' }])).toBe(
      '药品「维生素C」数量必须大于 0',
    )
    expect(needsStockCheck({ projectName: 'x', count: 1 })).toBe(false)
    expect(stockQuestion({ inventoryId: 6, projectId: 2 })).toEqual({
      inventoryId: 6,
      projectId: 2,
      count: 0,
      countUnit: '',
    })
  })

  it('reports only the first stock problem in row order', () => {
    const a = { projectName: '甲' }
    const b = { projectName: '乙' }
    const short = { ok: true, result: { isEnough: false, message: '仅剩 2 盒' } }
    expect(
      firstStockProblem([
        { row: a, answer: { ok: true, result: { isEnough: true } } },
        { row: b, answer: short },
      ]),
    ).toBe('药品「乙」仅剩 2 盒')
    expect(
      firstStockProblem([
        { row: a, answer: short },
        { row: b, answer: { failed: true } },
      ]),
    ).toBe('药品「甲」仅剩 2 盒')
    expect(firstStockProblem([{ row: a, answer: { failed: true } }])).toBe('库存校验失败，请稍后再试！')
    expect(firstStockProblem([{ row: a, answer: { ok: false } }])).toBe('药品「甲」库存校验失败')
    expect(firstStockProblem([{ row: a, answer: { ok: false, message: '批次已停用' } }])).toBe('批次已停用')
    expect(firstStockProblem([{ row: a, answer: { ok: true, result: { isEnough: false } } }])).toBe(
      '药品「甲」库存不足，请修改数量后再保存',
    )
  })

  it('hands over the create row with the retail price and one day by default', () => {
    const row = drugCreateRow({
      ...newDrugRow({ ...hit }, { pcList, orderMode: 1 }),
      approach: '口服',
      frequency: 'tid',
    })
    expect(row).toMatchObject({
      orderType: '药品',
      orderName: '阿莫西林胶囊',
      total: 2,
      count: 2,
      countUnit: '粒',
      price: 24,
      skin: 0,
      days: '1',
      doseUnit: 'g',
      inventoryId: '301',
    })
  })
})
