import { describe, expect, it } from 'vitest'
import { quoteChinese, quoteInfusion, quoteRecord, quoteServices, quoteWestern } from './quote'

describe('quoting an earlier visit', () => {
  it('copies prescription lines as new editable lines', () => {
    const block = {
      id: 9,
      status: 2,
      prescriptionItems: [
        { id: 1, projectName: '阿莫西林胶囊', status: 2, count: 2 },
        { id: 2, projectName: '复方甘草片', status: 2, count: 1 },
        { id: 3, projectName: '布洛芬缓释胶囊', status: 3, count: 1 },
      ],
    }
    const lines = quoteWestern(block)
    expect(lines).toHaveLength(3)
    expect(lines.every((l) => l.status === 1 && !('id' in l))).toBe(true)
    lines[0]!.count = 9
    expect(block.prescriptionItems[0]!.count).toBe(2)
  })

  it('groups infusion lines by groupCode in order of first appearance', () => {
    const groups = quoteInfusion({
      prescriptionItems: [
        { id: 1, groupCode: '2', projectName: 'a' },
        { id: 2, groupCode: '1', projectName: 'b' },
        { id: 3, groupCode: '2', projectName: 'c' },
      ],
    })
    expect(groups.map((g) => [g.projectName, g.list.map((l) => l.projectName)])).toEqual([
      ['a', ['a', 'c']],
      ['b', ['b']],
    ])
  })

  it('makes the dose count of a Chinese prescription a number', () => {
    expect(
      quoteChinese({ extendContent: { doseCount: '7', frequency: '2次/日(bid)' } }).extendContent,
    ).toEqual({
      doseCount: 7,
      frequency: '2次/日(bid)',
    })
  })

  it('takes the record with its type and the visit form', () => {
    const q = quoteRecord({
      medicalRecord: {
        caseType: '2',
        caseContent: { diagnosis: '感冒' },
        doctorAdvice: '多饮水',
        doctorId: 5,
        visitStatus: 2,
      },
    })
    expect(q).toMatchObject({ caseType: 2, doctorAdvice: '多饮水', caseContent: { diagnosis: '感冒' } })
    expect(q.form).toMatchObject({ doctorId: '5', visitStatus: 2 })
  })

  it('sorts services by the kind they were ordered under, else by category', () => {
    const byKind = quoteServices({
      medicalService: {
        checkItemList: [{ prescriptionItems: [{ id: 1, projectName: '胸部CT' }] }],
        treatItemList: [
          { prescriptionItems: [{ id: 2, projectName: '针灸' }] },
          { prescriptionItems: [{ projectName: '推拿' }] },
        ],
        productItems: [{ projectName: '胸部CT' }],
      },
    })
    expect(byKind.checkItemList.map((l) => l.projectName)).toEqual(['胸部CT'])
    expect(byKind.treatItemList.map((l) => l.projectName)).toEqual(['针灸', '推拿'])
    expect(byKind.inspectItemList).toEqual([])

    const flat = quoteServices({
      medicalService: {
        productItems: [
          { projectName: '血常规', category: '2' },
          { projectName: '换药', category: 9 },
          { projectName: '阑尾切除术', category: 4 },
        ],
      },
    })
    expect(flat.inspectItemList.map((l) => l.projectName)).toEqual(['血常规'])
    expect(flat.operateItemList.map((l) => l.projectName)).toEqual(['阑尾切除术'])
    expect(flat.otherItemList.map((l) => l.projectName)).toEqual(['换药'])
  })
})
