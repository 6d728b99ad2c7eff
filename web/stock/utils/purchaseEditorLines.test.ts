import { describe, expect, it } from 'vitest'
import {
  addDrug,
  loadedLine,
  mergeBillDrugs,
  refreshFromRecord,
  type EditorLine,
  type UpstreamDrug,
} from './purchaseEditorLines'

const drug = (over: UpstreamDrug): UpstreamDrug => ({
  productId: 1,
  projectName: '阿莫西林胶囊',
  approval: '国药准字H1',
  unit: '盒',
  minUnit: '粒',
  minConversion: 24,
  num: 2,
  purchasePrice: 12.5,
  batchNo: 'B1',
  produceDate: '2025-11-02',
  validEndDate: '2027-11-01',
  ...over,
})

describe('merging a pulled bill', () => {
  it('sums drugs of one name and approval number, keeps the bill order and warns once per unmatched drug', () => {
    const { lines, warnings } = mergeBillDrugs(
      [],
      [
        drug({ num: 2 }),
        drug({ productId: null, projectName: '无档案药' }),
        drug({ productId: 2, projectName: '布洛芬', approval: 'H2', num: undefined }),
        drug({ num: 3, batchNo: 'B9' }),
        drug({ productId: undefined, projectName: undefined }),
      ],
      'SO1',
    )
    expect(warnings).toEqual(['药品「无档案药」未匹配到本地药品档案', '药品「-」未匹配到本地药品档案'])
    expect(lines.map((l) => [l.projectName, l.num, l.productPrice])).toEqual([
      ['阿莫西林胶囊', 5, 62.5],
      // no count on the bill counts one package
      ['布洛芬', 1, 12.5],
    ])
    const [first] = lines
    expect(first).toMatchObject({
      projectId: 1,
      purchaseUnit: '盒',
      batchNo: 'B1',
      startTime: '2025-11-02',
      validEndDate: '2027-11-01',
      billCode: 'SO1',
    })
  })

  it('grows a listed line of the same drug and batch, and puts the others on top in bill order', () => {
    const listed: EditorLine = {
      projectId: '2',
      batchNo: 'B2',
      num: 1,
      purchasePrice: 10,
      unit: '盒',
      purchaseUnit: '盒',
    }
    const typed: EditorLine = { projectId: 9, num: 1 }
    const { lines } = mergeBillDrugs(
      [listed, typed],
      [
        drug({ productId: 3, projectName: 'C', approval: 'c' }),
        drug({ productId: 2, projectName: 'B', approval: 'b', batchNo: 'B2', num: 4 }),
        drug({ productId: 4, projectName: 'D', approval: 'd' }),
      ],
      'SO1',
    )
    expect(lines.map((l) => l.projectId)).toEqual([3, 4, '2', 9])
    expect(listed).toMatchObject({ num: 5, productPrice: 50 })
  })

  it('a line without a unit takes the minimum unit, and sums decimal counts exactly', () => {
    const { lines } = mergeBillDrugs(
      [],
      [drug({ unit: '', minUnit: 'g', num: '0.1' }), drug({ unit: '', minUnit: 'g', num: '0.2' })],
      'SO1',
    )
    expect(lines[0]).toMatchObject({ unit: 'g', purchaseUnit: 'g', num: 0.3 })
  })
})

describe('adding a drug', () => {
  const row = { id: 7, projectName: '阿莫西林', maxUnit: '箱', unit: '盒', purchasePrice: 2 }

  it.each([
    ['a picked drug goes on top with its pack unit', false, undefined, 'added'],
    ['a scanned drug already listed counts one more', true, { projectId: '7', num: 2 }, 'grown'],
    ['a picked drug already listed is refused', false, { projectId: 7, num: 2 }, 'exists'],
  ] as const)('%s', (_, scanned, present, kind) => {
    const lines: EditorLine[] = present ? [{ ...present, purchaseUnit: '盒', purchasePrice: 2 }] : []
    const outcome = addDrug(lines, row, { scanned, kind: 'pharmacy' })
    expect(outcome.kind).toBe(kind)
    if (kind === 'added') expect(lines[0]).toMatchObject({ projectId: 7, purchaseUnit: '箱' })
    if (kind === 'grown') expect(lines[0]).toMatchObject({ num: 3, productPrice: 6 })
    if (outcome.kind === 'exists') {
      expect(outcome.message).toBe('药品「阿莫西林」在列表中已存在')
      expect(lines).toHaveLength(1)
    }
  })

  it('warehouse: a stock row keeps no id of its own as the drug, a drug record lends its id', () => {
    const lines: EditorLine[] = []
    addDrug(lines, { id: 501, projectName: '批次行' }, { scanned: false, kind: 'warehouse' })
    addDrug(lines, { id: 8, projectName: '档案' }, { scanned: false, kind: 'warehouse', record: true })
    expect(lines.map((l) => l.projectId)).toEqual([8, undefined])
  })
})

describe('a loaded line', () => {
  it('shows and keeps its stored expiry, unit and amount', () => {
    const line = loadedLine({
      purchaseUnit: '盒',
      endTime: '2027-05-01',
      totalPrice: 37.5,
      num: 3,
      purchasePrice: 1,
    })
    expect(line).toMatchObject({
      unit: '盒',
      purchaseUnit: '盒',
      validEndDate: '2027-05-01',
      productPrice: 37.5,
    })
    expect(loadedLine({ unit: '盒', num: 3, purchasePrice: 12.5 }).productPrice).toBe(37.5)
  })
})

describe('after the drug record was maintained', () => {
  it('takes its fields and a purchase unit it still offers', () => {
    const lines: EditorLine[] = [
      {
        projectId: 5,
        spec: '',
        purchaseUnit: '瓶',
        unit: '瓶',
        num: 2,
        purchasePrice: 3,
        codeTrustSpec: 'x',
      },
      { projectId: 6, spec: '' },
    ]
    refreshFromRecord(lines, '5', { spec: '10ml', unit: '盒', minUnit: '支', split: 0, projectName: '新名' })
    expect(lines[0]).toMatchObject({
      spec: '10ml',
      unit: '盒',
      purchaseUnit: '盒',
      projectName: '新名',
      codeTrustSpec: 'x',
    })
    expect(lines[0]?.productPrice).toBe(6)
    expect(lines[1]).toEqual({ projectId: 6, spec: '' })
  })
})
