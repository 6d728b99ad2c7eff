import { describe, expect, it } from 'vitest'
import { bedListPreview, bedPreview, parseTextList, wardDeptIds, wardsServing } from '@/inpatient/utils/ward'
import type { Ward } from '@/inpatient/types'

describe('bed previews', () => {
  it.each([
    ['W', 'A101', '12', 'W - A101 - 12 床'],
    ['', 'A101', '12', 'A101 - 12 床'],
    [undefined, 'A101', '', 'A101 -  床'],
  ])('the editor: ward %j, room %s, bed %j', (ward, room, bed, text) => {
    expect(bedPreview(ward, room, bed)).toBe(text)
  })
  it('the bed list writes its own form', () => {
    expect(bedListPreview('W', 'A101', '12')).toBe('W - A101-12 床')
  })
})

describe('the departments a ward serves', () => {
  const wards: Ward[] = [
    { id: 1, name: 'list', relatedDeptIds: ['3', '4'] },
    { id: 2, name: 'numbers in JSON text', relatedDeptIds: '[3,5]' },
    { id: 3, name: 'texts in JSON text', relatedDeptIds: '["5"]' },
    { id: 4, name: 'departments only', relatedDeptIds: null, relatedDepts: [{ id: 3 }, { id: 6 }] },
    { id: 5, name: 'unreadable text', relatedDeptIds: 'abc', relatedDepts: [{ id: '7' }] },
    { id: 6, name: 'none' },
  ]
  it.each([
    [3, [1, 2, 4]],
    ['5', [2, 3]],
    [7, [5]],
    ['', []],
    [undefined, []],
  ])('department %j is served by %j', (dept, ids) => {
    expect(wardsServing(wards, dept).map((w) => w.id)).toEqual(ids)
  })
  it('ids come out as texts', () => {
    expect(wardDeptIds(wards[1])).toEqual(['3', '5'])
    expect(wardDeptIds(wards[3])).toEqual(['3', '6'])
  })
  it.each([
    ['["2","3"]', ['2', '3']],
    [
      [2, 3],
      ['2', '3'],
    ],
    ['not json', []],
    ['{"a":1}', []],
    [null, []],
  ])('floors %j read as %j', (value, list) => {
    expect(parseTextList(value)).toEqual(list)
  })
})
