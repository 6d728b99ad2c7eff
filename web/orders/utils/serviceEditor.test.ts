import { describe, expect, it } from 'vitest'
import {
  chooseParts,
  countLocked,
  locationChoices,
  newServiceRow,
  reopenedServiceRow,
  serviceCountProblems,
  serviceCreateRow,
  serviceUpdateBody,
  switchLocation,
} from './serviceEditor'

const ct = {
  id: 9,
  projectName: '胸部CT',
  financeType: '0301',
  price: 120,
  priceUnit: '每部位',
  deptList: [{ id: 3, departmentName: '放射科' }],
}

describe('service rows', () => {
  it.each([
    [{ financeType: '04' }, '2', 'sample'],
    [{ financeType: '03' }, '1', 'part'],
    [{ sampleType: '血液' }, '2', 'part'],
    [{ parts: '左膝，右膝' }, '1', 'part'],
    [{ locationType: 'acupoint' }, '', 'acupoint'],
    [{ category: '7', financeType: '04', locationType: 'sample' }, '7', 'sample'],
  ])('%j starts as category %s at %s', (item, category, locationType) => {
    expect(newServiceRow(item)).toMatchObject({ category, locationType })
  })

  it('takes the first executing department, the price unit and the proposed count', () => {
    expect(newServiceRow({ ...ct, amount: 2 })).toMatchObject({
      projectId: 9,
      executiveDeptId: '3',
      priceUnit: '每部位',
      count: 2,
    })
    expect(newServiceRow({ projectId: 4, unit: '次' })).toMatchObject({
      projectId: 4,
      priceUnit: '次',
      count: 1,
      price: 0,
    })
  })

  it('switching 部位 to 穴位 clears the parts and unlocks the count', () => {
    const row = chooseParts(newServiceRow(ct), [
      { name: '胸部', num: 1 },
      { name: '腹部', num: 1 },
    ])
    expect([row.parts, row.count, countLocked(row)]).toEqual(['胸部，腹部', 2, true])
    switchLocation(row, 'acupoint')
    expect([row.parts, row.partList, countLocked(row)]).toEqual(['', [], false])
    row.sampleType = '血液'
    row.acupoints = '合谷'
    switchLocation(row, 'sample')
    expect([row.acupoints, row.acupointList, row.sampleType]).toEqual(['', [], '血液'])
  })

  it('lab tests (04) offer 标本 and stay where they are; checkups (03) too, without 标本', () => {
    expect(locationChoices('04')).toEqual({
      options: [
        { value: 'part', label: '部位' },
        { value: 'acupoint', label: '穴位' },
        { value: 'sample', label: '标本' },
      ],
      locked: true,
    })
    expect(locationChoices('03').locked).toBe(true)
    expect(locationChoices('03').options).toHaveLength(2)
    expect(locationChoices('0301').locked).toBe(false)
  })
})

describe('saving services', () => {
  it('lists every row whose count is not above 0; parts count themselves', () => {
    const a = { ...newServiceRow({ projectName: '针灸', locationType: 'acupoint' }), count: 0 }
    const b = newServiceRow({ projectName: '护理' })
    const c = { ...newServiceRow({ projectName: '换药', locationType: 'acupoint' }), count: '' }
    expect(serviceCountProblems([a, b, c])).toEqual([
      '第 1 行「针灸」数量必须大于 0',
      '第 3 行「换药」数量必须大于 0',
    ])
    const parts = chooseParts(newServiceRow(ct), [{ name: '胸部' }, { name: '腹部' }, { name: '盆腔' }])
    expect(serviceCreateRow(parts)).toMatchObject({
      orderType: '服务',
      count: 3,
      total: 3,
      countUnit: '每部位',
      executiveDeptId: '3',
      price: 120,
    })
  })

  it('reopens a saved order and sends its change with the administration', () => {
    const order = {
      id: 77,
      orderName: '针灸治疗',
      financeType: '0303',
      adminRaw: JSON.stringify({
        locationType: 'acupoint',
        acupointList: [{ name: '合谷' }, { name: '足三里' }],
      }),
      totalQuantity: '2次',
      entrust: '',
    }
    const row = reopenedServiceRow(order)
    expect(row).toMatchObject({
      locationType: 'acupoint',
      acupoints: '合谷，足三里',
      count: 2,
      priceUnit: '次',
    })
    expect(reopenedServiceRow({ ...order, financeType: '04' }).locationType).toBe('sample')
    expect(reopenedServiceRow({ ...order, adminRaw: '' }).locationType).toBe('part')
    const sent = serviceUpdateBody(row)
    expect(sent).toMatchObject({ body: { id: 77, count: 2, countUnit: '次' } })
    const admin = JSON.parse(
      String((sent as { body: { administration: string } }).body.administration),
    ) as unknown
    expect(admin).toEqual({
      acupoints: '合谷，足三里',
      acupointList: [{ name: '合谷' }, { name: '足三里' }],
      locationType: 'acupoint',
    })
    expect(serviceUpdateBody({ ...row, count: 0 })).toEqual({ warning: '数量必须大于 0' })
    expect(serviceUpdateBody({ ...row, id: undefined })).toEqual({ warning: '医嘱ID缺失，无法保存' })
  })
})
