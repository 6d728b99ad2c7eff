import { describe, expect, it } from 'vitest'
import {
  acupointSites,
  applyQuantityRule,
  changePerDose,
  changeUnit,
  chineseTotal,
  externalAmount,
  infusionLineFrom,
  isCountComputed,
  lineAmount,
  newExternalRow,
  newInfusionGroup,
  nextAcupointSide,
  perDoseCount,
  recomputeGroup,
  takeExternalItem,
  totalCount,
  westLineFrom,
} from './prescriptionRules'
import type { PrescriptionLine } from '@/outpatient/types'

const pcList = [
  { text: '1次/日(qd)', value: '24' },
  { text: '3次/日(tid)', value: '8' },
  { text: '每12小时一次', value: 12 },
]

// A 0.25 g tablet, 24 to the box, 12.80 a box or 0.55 a tablet.
const tablets = (): PrescriptionLine => ({
  id: 7,
  projectId: 3,
  projectName: '阿莫西林胶囊',
  unit: '盒',
  minUnit: '粒',
  split: 1,
  content: 0.25,
  contentUnit: 'g',
  retailPrice: 12.8,
  splitPrice: 0.55,
  defaultDosage: 2,
})

describe('quantity rule', () => {
  it('gives 2 a dose and 18 in all for 0.5 g of 0.25 g tablets three times a day for 3 days', () => {
    const line = { ...tablets(), countUnit: '粒', dose: '0.5', frequency: '3次/日(tid)', days: 3 }
    applyQuantityRule(line, { pcList })
    expect([line.defaultDosage, line.frequencyValue, line.count]).toEqual([2, '8', 18])
    expect(isCountComputed(line)).toBe(true)
  })

  it('rounds up exactly and keeps a typed per-dose count', () => {
    expect(perDoseCount('0.1', '0.05')).toBe(2)
    expect(perDoseCount('0.3', '0.25')).toBe(2)
    expect(perDoseCount(1, 0)).toBe(0)
    expect(totalCount(8, 1, '2.5')).toBe(8) // 3 × 1 × 2.5 = 7.5 → 8
    const line = {
      ...tablets(),
      countUnit: '粒',
      dose: '0.5',
      defaultDosage: 3,
      frequency: '1次/日(qd)',
      days: 2,
    }
    applyQuantityRule(line, { pcList, keepDosage: true })
    expect(line.count).toBe(6)
  })

  it('keeps the previous interval for a frequency not in the list, once a day without one', () => {
    const known = {
      ...tablets(),
      countUnit: '粒',
      dose: '0.5',
      frequency: '自定义',
      frequencyValue: 12,
      days: 1,
    }
    applyQuantityRule(known, { pcList })
    expect([known.frequencyValue, known.count]).toEqual([12, 4])
    const none = { ...tablets(), countUnit: '粒', dose: '0.5', frequency: '自定义', days: 3 }
    applyQuantityRule(none, { pcList })
    expect([none.frequencyValue, none.count]).toEqual([undefined, 6])
  })

  it('leaves a total in the sale unit as typed; switching to the sale unit sets it to 1', () => {
    const line = { ...tablets(), countUnit: '盒', dose: '0.5', frequency: '3次/日(tid)', days: 3, count: 2 }
    applyQuantityRule(line, { pcList })
    expect(line.count).toBe(2)
    expect(isCountComputed(line)).toBe(false)
    // To tablets: the drug's own 2 a dose, 0.5 g, 18 in all; back to boxes: 1.
    changeUnit(Object.assign(line, { countUnit: '粒', originDefaultDosage: 2, defaultDosage: 5 }), { pcList })
    expect([line.defaultDosage, line.dose, line.count]).toEqual([2, '0.5', 18])
    changeUnit(Object.assign(line, { countUnit: '盒' }), { pcList })
    expect(line.count).toBe(1)
  })

  it('follows a typed per-dose count with the dose', () => {
    const line = { ...tablets(), countUnit: '粒', defaultDosage: '3', frequency: '3次/日(tid)', days: 1 }
    changePerDose(line, { pcList })
    expect([line.dose, line.count]).toEqual(['0.75', 9])
  })
})

describe('line amounts', () => {
  it.each([
    ['split, in tablets', { countUnit: '粒', count: 18 }, '9.90'],
    ['split, in boxes', { countUnit: '盒', count: 3 }, '38.40'],
    ['not split, in tablets', { countUnit: '粒', count: 3, split: 0 }, '38.40'],
    ['exact decimals', { countUnit: '粒', count: 3, splitPrice: 0.1 }, '0.30'],
    ['no count', { countUnit: '盒', count: '' }, '0.00'],
  ])('%s', (_, fields, amount) => {
    expect(lineAmount({ ...tablets(), ...fields })).toBe(amount)
  })

  it('starts a western line in the sale unit and an infusion line in the smallest unit', () => {
    const west = westLineFrom({ ...tablets(), amount: '1.2' })
    expect([west.countUnit, west.dose, west.defaultDosage, west.count, west.inventoryId, west.id]).toEqual([
      '盒',
      '0.5',
      '2',
      2,
      7,
      '',
    ])
    expect(west.countPrice).toBe('25.60')
    const group = { ...newInfusionGroup(), frequency: '3次/日(tid)', days: 2 }
    const drip = infusionLineFrom(tablets(), group, 2, pcList)
    expect([drip.countUnit, drip.groupCode, drip.count, drip.countPrice]).toEqual(['粒', 2, 12, '6.60'])
  })

  it('recomputes a group on a new frequency, giving a bare count 1', () => {
    const group = newInfusionGroup()
    group.list.push(infusionLineFrom(tablets(), group, 1, pcList))
    group.list.push({ ...tablets(), countUnit: '盒', count: '' })
    group.frequency = '3次/日(tid)'
    group.days = 2
    // 2 tablets a dose, 3 times a day for 2 days: 12 tablets at 0.55; the box line gets 1 at 12.80.
    expect(recomputeGroup(group, pcList)).toBe('19.40')
    expect([group.frequencyValue, group.list[0].count, group.list[1].count]).toEqual([8, 12, 1])
  })
})

describe('Chinese and external amounts', () => {
  it('totals two herbs over seven doses at 7.70', () => {
    const herbs = [
      { count: 10, splitPrice: 0.05 },
      { count: 6, splitPrice: 0.1 },
      { count: 3 }, // no price counts 0
    ]
    expect(chineseTotal(herbs, 7)).toBe('7.70')
    expect(chineseTotal(herbs, '')).toBe('1.10')
  })

  it('prices an external row of 2 at 15.00 given 5 times at 30.00 and 150.00', () => {
    const fresh = newExternalRow()
    expect([acupointSites(fresh.acupointList), externalAmount(fresh)]).toEqual([0, '0.00'])
    const row = takeExternalItem(
      { ...fresh, days: 5 },
      { id: 11, projectId: 4, unit: '贴', minUnit: '贴', split: 0, retailPrice: '15', amount: 2 },
      1,
    )
    expect([row.price, row.listPrice, row.inventoryId, row.countUnit, row.groupCode]).toEqual([
      '30.00',
      '150.00',
      11,
      '贴',
      1,
    ])
  })

  it('cycles an acupoint from 双 back to 双 in three clicks', () => {
    let point = { name: '足三里', position: '双', num: 2 }
    const seen: string[] = []
    for (let i = 0; i < 3; i++) {
      point = nextAcupointSide(point) as typeof point
      seen.push(`${point.position}${point.num}`)
    }
    expect(seen).toEqual(['左1', '右1', '双2'])
    expect(nextAcupointSide({ name: '百会', position: '中' })).toMatchObject({ position: '单', num: 1 })
    expect(acupointSites([point, { name: '百会', num: 1 }])).toBe(3)
  })
})
