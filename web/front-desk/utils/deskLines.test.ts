import { describe, expect, it } from 'vitest'
import { deskLineOf, newGroupIndex, placeDeskLine, stockShortage, traceCodeHeld } from './deskLines'
import { lineAmount } from './chargeAmounts'
import type { ChargeGroup } from '@/front-desk/types'

const groupsOf = (...types: number[]): ChargeGroup[] =>
  types.map((type) => ({ id: type, type, projectList: [] }))

describe('desk group placement', () => {
  it.each([
    // existing group types, new type, index
    [[], 7, 0],
    [[1, 3], 7, 0],
    [[], 6, 0],
    [[7, 1], 6, 1],
    [[1], 5, 0],
    [[6, 1], 5, 0],
    [[7, 1], 5, 1],
    [[7, 6, 1], 5, 1],
  ])('among %j a type-%s group goes at %s', (types, type, index) => {
    expect(newGroupIndex(groupsOf(...types), type)).toBe(index)
  })

  it('inserts the group and the line', () => {
    const groups = groupsOf(7, 6, 1)
    placeDeskLine(groups, deskLineOf({ id: 4, projectType: 'CHINESE_MEDICINE_DECOCTION_PIECES' }, '1'), 5)
    expect(groups.map((g) => g.type)).toEqual([7, 5, 6, 1])
    expect(groups[1].usageInfo).toEqual({ doseCount: 1 })
    expect(groups[1].chargeId).toBe(5)
  })
})

describe('desk line quantities', () => {
  const stockRow = {
    id: 11,
    projectId: 3,
    projectName: '阿莫西林胶囊',
    projectType: 'WESTERN_MEDICINE',
    unit: '盒',
    minUnit: '粒',
    minConversion: 24,
    retailPrice: '12.50',
    splitPrice: '0.5300',
    availableNum: 48,
  }

  it('makes one line of a drug scanned with two codes, its amount following the quantity', () => {
    const groups: ChargeGroup[] = []
    placeDeskLine(groups, deskLineOf(stockRow, '1', 'A'.repeat(20)))
    const second = placeDeskLine(groups, deskLineOf(stockRow, '1', 'B'.repeat(20)))
    expect(second.kind).toBe('grown')
    expect(groups).toHaveLength(1)
    const [line] = groups[0].projectList
    expect(groups[0].projectList).toHaveLength(1)
    expect(line.num).toBe('2')
    expect(line.totalCount).toBe('2')
    expect(line.traceCodeList?.map((c) => c.traceCode)).toEqual(['A'.repeat(20), 'B'.repeat(20)])
    expect(lineAmount(line, groups[0])).toBe('25.00')
    expect(traceCodeHeld(groups, 11, 'A'.repeat(20))).toBe(true)
    expect(traceCodeHeld(groups, 12, 'A'.repeat(20))).toBe(false)
  })

  it('prices herbs by the smallest unit and services by the retail price', () => {
    const herb = deskLineOf({ ...stockRow, projectType: 'TRADITIONAL_CHINESE_MEDICINE_FORMULA' }, '1')
    expect([herb.type, herb.unit, herb.price, herb.projectType]).toEqual([5, '粒', '0.5300', 1])
    const service = deskLineOf({ id: 8, projectName: '换药', price: 20, retailPrice: 18, unit: '次' }, '2')
    expect([service.type, service.price, service.projectType, service.serviceId]).toEqual([7, 18, 2, 8])
    expect(service.id).toBeUndefined()
  })

  it.each([
    // unit, num, doses, short?
    ['盒', 2, undefined, false], // 48 of 48
    ['盒', 3, undefined, true],
    ['粒', 48, undefined, false],
    ['粒', 49, undefined, true],
  ])('checks %s x%s against 48 smallest units', (unit, num, _doses, short) => {
    const line = { ...deskLineOf(stockRow, '1'), unit, num }
    expect(stockShortage(line, { type: 6 }) !== null).toBe(short)
  })

  it('checks desk herbs by the quantity times the dose count and names what is left', () => {
    const herb = {
      ...deskLineOf({ ...stockRow, projectType: 'CHINESE_MEDICINE_DECOCTION_PIECES' }, '1'),
      num: 10,
    }
    expect(stockShortage(herb, { type: 5, usageInfo: { doseCount: 4 } })).toBeNull()
    expect(stockShortage(herb, { type: 5, usageInfo: { doseCount: 5 } })).toBe('阿莫西林胶囊 库存剩余：48 粒')
    expect(stockShortage({ num: 100, projectType: 2 }, { type: 7 })).toBeNull()
  })
})
