import { describe, expect, it } from 'vitest'
import { balanceType, chartItems, genderLabel, monthText, percentText, profitType } from './labels'

describe('DRG labels', () => {
  it.each([
    [0, '未知'],
    ['0', '未知'],
    [null, '未知'],
    [1, '男'],
    ['2', '女'],
  ])('gender %s reads %s', (g, text) => {
    expect(genderLabel(g)).toBe(text)
  })

  it.each([
    [12.5, 'success', 'success'],
    [0, 'success', 'info'],
    [-0.01, 'danger', 'danger'],
  ])('%s colours the balance %s and the profit %s', (v, balance, profit) => {
    expect(balanceType(v)).toBe(balance)
    expect(profitType(v)).toBe(profit)
  })

  it.each([
    ['202607', '2026年07月'],
    ['2026-07', ''],
    ['', ''],
  ])('month %s reads %s', (ym, text) => {
    expect(monthText(ym)).toBe(text)
  })

  it.each([
    [25.25, '25.25%'],
    [0, '-'],
    ['', '-'],
    [null, '-'],
  ])('percent %s reads %s', (v, text) => {
    expect(percentText(v)).toBe(text)
  })

  it('draws the first 10 of 12 cost items', () => {
    const items = Array.from({ length: 12 }, (_, i) => ({
      costName: `费用${i + 1}`,
      proportion: 1,
      price: 1,
    }))
    const drawn = chartItems(items)
    expect(drawn).toHaveLength(10)
    expect(drawn[9].costName).toBe('费用10')
  })
})
