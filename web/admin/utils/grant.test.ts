import { describe, expect, it } from 'vitest'
import { allIds, exportFileName, fullyCheckedIds } from './grant'

const tree = [
  { id: 1, children: [] },
  {
    id: 2,
    children: [
      { id: 3, children: [] },
      { id: 4, children: [] },
    ],
  },
  { id: 5, children: [{ id: 6, children: [{ id: 7 }, { id: 8 }] }, { id: 9 }] },
]

describe('fullyCheckedIds', () => {
  it.each([
    ['one of two children saves only that child', [3], [3]],
    ['both children save both and the parent', [3, 4], [3, 4, 2]],
    ['a fully checked inner parent counts under a partly checked root', [7, 8], [7, 8, 6]],
    ['a fully checked deep tree saves every level', [7, 8, 9], [7, 8, 6, 9, 5]],
    ['nothing checked gives nothing', [], []],
  ])('%s', (_name, leaves, expected) => {
    expect(fullyCheckedIds(tree, new Set(leaves)).sort()).toEqual([...expected].sort())
  })

  it('select all gives every node', () => {
    expect(fullyCheckedIds(tree, new Set(allIds(tree))).length).toBe(9)
  })
})

describe('exportFileName', () => {
  const day = new Date(2026, 0, 5)
  it.each([
    [
      'the decoded utf-8 name',
      `attachment; filename="x.xlsx"; filename*=utf-8''%E4%BA%BA%E5%91%98%E8%A1%A8.xlsx`,
      '人员表.xlsx',
    ],
    ['the default without the utf-8 part', 'attachment; filename="staff.xlsx"', '人员表2026-01-05.xlsx'],
    ['the default without a header', undefined, '人员表2026-01-05.xlsx'],
    ['the default for a malformed escape', "attachment; filename*=utf-8''%E4%ZZ", '人员表2026-01-05.xlsx'],
  ])('%s', (_name, header, expected) => {
    expect(exportFileName(header, day)).toBe(expected)
  })
})
