import { describe, expect, it } from 'vitest'
import { assembleVisit, assembledLines, emptySnapshots, loadBlocks } from './visitAssembly'
import type { OutpatientVisit } from '@/outpatient/types'

describe('assembleVisit', () => {
  it('sends each infusion line under its group usage, numbering groups by place', () => {
    const s = emptySnapshots()
    s.infusion = [
      {
        id: 9,
        pharmacyId: 2,
        subType: '1',
        tableData: [
          {
            id: 31,
            approach: '静滴(ivgtt)',
            frequency: '2次/日(bid)',
            frequencyValue: 12,
            days: 3,
            ivgtt: '40滴/分',
            list: [
              {
                id: 5,
                inventoryId: 11,
                projectId: 1,
                count: '2',
                groupCode: 3,
                skin: '阴性',
                frequency: 'old',
              },
              { inventoryId: 12, projectId: 2, count: 1, groupCode: 3 },
            ],
          },
          { id: 32, approach: '静推', frequency: '1次/日(qd)', frequencyValue: 24, days: 1, list: [] },
        ],
      },
    ]
    const block = assembleVisit(s).outpatientPrescription.prescriptionInfusionList[0]!
    expect(block).toMatchObject({ id: 9, pharmacyId: 2, subType: '1' })
    expect(block.prescriptionItems).toEqual([
      expect.objectContaining({
        id: 5,
        inventoryId: 11,
        count: 2,
        projectType: 1,
        groupCode: 1,
        skin: '阴性',
        frequency: '2次/日(bid)',
        days: 3,
        ivgtt: '40滴/分',
      }),
      expect.objectContaining({ id: '', inventoryId: 12, groupCode: 1, approach: '静滴(ivgtt)' }),
      { approach: '静推', frequency: '1次/日(qd)', frequencyValue: 24, days: 1, ivgtt: undefined, id: 32 },
    ])
  })

  it('numbers external rows that name an item, acupoints carrying the row code and id', () => {
    const s = emptySnapshots()
    s.external = [
      {
        id: 4,
        tableData: [
          { projectType: '1', acupointList: [] },
          {
            projectType: '2',
            projectId: 8,
            count: '1',
            price: '20',
            days: 2,
            acupointList: [{ name: '足三里', num: 2 }],
            id: 70,
          },
          { projectType: '1', inventoryId: 3, projectId: 6, count: 2, acupointList: [] },
        ],
      },
    ]
    const items = assembleVisit(s).outpatientPrescription.prescriptionExternalList[0]!.prescriptionItems
    expect(items.map((i) => [i.groupCode, i.projectType, i.id])).toEqual([
      ['1', '2', 70],
      ['2', '1', ''],
    ])
    expect(items[0]!.acupointList).toEqual([{ name: '足三里', num: 2, groupCode: '1', id: 70 }])
    expect(items[0]!.count).toBe(1)
  })

  it('sends service lines as type 2 with numeric counts; examination parts take the line id', () => {
    const s = emptySnapshots()
    s.services.check = [
      {
        id: 1,
        tableData: [
          {
            id: 15,
            projectId: 3,
            count: '2',
            countUnit: '次',
            executiveDeptId: '5',
            partList: [{ name: '胸部', num: 1 }],
          },
          {
            projectId: 4,
            count: 1,
            countUnit: '次',
            executiveDeptId: '',
            partList: [{ name: '腹部', num: 1 }],
          },
        ],
      },
    ]
    s.services.inspect = [{ tableData: [{ projectId: 6, count: 1, countUnit: '次', executiveDeptId: '' }] }]
    const { medicalService } = assembleVisit(s)
    const [a, b] = medicalService.checkItemList[0]!.prescriptionItems
    expect(a).toMatchObject({
      projectType: 2,
      count: 2,
      executiveDeptId: '5',
      partList: [{ name: '胸部', num: 1, id: 15 }],
    })
    expect(b!.partList).toEqual([{ name: '腹部', num: 1, id: '' }])
    expect(medicalService.inspectItemList[0]!.prescriptionItems[0]!.partList).toBeUndefined()
    expect(medicalService.otherItemList).toEqual([])
  })

  it('keeps Chinese usage and lists every line for the review', () => {
    const s = emptySnapshots()
    s.ch = [
      {
        id: 2,
        tableData: [{ inventoryId: 1, projectId: 1, count: '10', chsCode: 'T1' }],
        extendContent: { doseCount: 7, frequency: 'bid' },
      },
    ]
    s.west = [{ tableData: [{ inventoryId: 2, projectId: 2, count: 1, chsCode: 'W1' }] }]
    const visit = assembleVisit(s)
    expect(visit.outpatientPrescription.prescriptionChineseList[0]).toMatchObject({
      id: 2,
      extendContent: { doseCount: 7, frequency: 'bid' },
    })
    expect(assembledLines(visit).map((l) => l.chsCode)).toEqual(['W1', 'T1'])
  })
})

describe('loadBlocks', () => {
  const visit: OutpatientVisit = {
    medicalService: {
      checkItemList: [
        {
          id: 1,
          status: 1,
          prescriptionItems: [
            {
              id: 2,
              partList: [
                { name: '胸部', num: 1 },
                { name: '腹部', num: 1 },
              ],
            },
          ],
        },
      ],
      treatItemList: [],
    },
    outpatientPrescription: {
      prescriptionWesternList: [
        {
          id: 3,
          status: 2,
          subType: 1,
          pharmacyId: 5,
          prescriptionItems: [{ dose: '0.5', content: '0.25' }, { dose: '3' }],
        },
      ],
      prescriptionInfusionList: [
        {
          id: 4,
          prescriptionItems: [
            { id: 10, groupCode: 2, approach: '静滴', frequency: 'qd', days: 2, dose: 1, content: 1 },
            { id: 11, groupCode: 1, approach: '静推' },
            { id: 12, groupCode: 2 },
          ],
        },
      ],
      prescriptionChineseList: [
        { id: 6, prescriptionItems: [], extendContent: { doseCount: '3', frequency: 'bid' } },
      ],
      prescriptionExternalList: [
        {
          id: 7,
          prescriptionItems: [
            { id: 20, groupCode: '1', projectType: 2, acupointList: [{ name: '合谷' }] },
            { id: 21, groupCode: '1' },
            { id: 22, groupCode: '2', projectType: 1 },
          ],
        },
      ],
    },
  }
  const loaded = loadBlocks(visit)

  it('joins examination parts and leaves out kinds the visit has none of', () => {
    expect(loaded.services.check?.[0]?.prescriptionItems?.[0]?.parts).toBe('胸部，腹部')
    expect(loaded.services.treat).toBeUndefined()
    expect(loaded.services.inspect).toBeUndefined()
  })
  it('recomputes per-dose counts and keeps the type as text', () => {
    const west = loaded.west![0]!
    expect(west).toMatchObject({ id: 3, status: 2, subType: '1', pharmacyId: 5 })
    expect(west.prescriptionItems!.map((l) => l.defaultDosage)).toEqual([2, 3])
  })
  it('groups infusion lines by code in order of first appearance', () => {
    const groups = loaded.infusion![0]!.groups!
    expect(groups.map((g) => [g.approach, g.list.map((l) => l.id)])).toEqual([
      ['静滴', [10, 12]],
      ['静推', [11]],
    ])
    expect(groups[0]).toMatchObject({ frequency: 'qd', days: 2 })
  })
  it('makes the Chinese dose count a number and one external row per code', () => {
    expect(loaded.ch![0]!.extendContent).toEqual({ doseCount: 3, frequency: 'bid' })
    expect(loaded.external![0]!.rows!.map((r) => [r.id, r.projectType])).toEqual([
      [20, '2'],
      [22, '1'],
    ])
  })
})
