import { describe, expect, it } from 'vitest'
import { entrustOptionsOf, nursingConfigOf, pharmacyChoices, type ClassNode } from './useOrderPanelData'

const node = (id: number, dictName: string, value: string, children: ClassNode[] = []): ClassNode => ({
  id,
  dictName,
  value,
  children,
})
const tree = [
  node(1, '药品', '01', [node(11, '西药', '0101')]),
  node(2, '医嘱', '06', [
    node(21, '嘱托', '0601', [node(211, '饭前', '060101'), node(212, '自备药品', '060102')]),
    node(22, '护理级别', '0603', [node(221, '一级护理', '060301'), node(222, '二级护理', '060302')]),
    node(23, '其他', '0604'),
  ]),
]

describe('what the panel reads from the class tree', () => {
  it('the entrust options are the names under 医嘱 → 嘱托', () => {
    expect(entrustOptionsOf(tree)).toEqual(['饭前', '自备药品'])
  })

  it('each child of 医嘱 with children is a nursing category, the entrusts aside', () => {
    expect(nursingConfigOf(tree)).toEqual([
      { label: '护理级别', value: '0603', field: 'orderField22', options: ['一级护理', '二级护理'] },
    ])
  })

  it('the pharmacies: western first, their types defaulted by category', () => {
    expect(
      pharmacyChoices([{ id: 3, pharmacyName: '住院药房' }], [{ id: 4, pharmacyName: '中药房' }]),
    ).toEqual([
      { id: '3', pharmacyName: '住院药房', pharmacyType: '1' },
      { id: '4', pharmacyName: '中药房', pharmacyType: '2' },
    ])
  })
})
