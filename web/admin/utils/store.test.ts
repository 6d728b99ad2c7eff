import { describe, expect, it } from 'vitest'
import { sortedMemberIds } from './store'

describe('sortedMemberIds', () => {
  it.each([
    [
      [12, 3],
      ['3', '12'],
    ],
    [
      ['12', '3', 100],
      ['3', '12', '100'],
    ],
    [[], []],
  ])('%j opens as %j', (ids, expected) => {
    expect(sortedMemberIds(ids)).toEqual(expected)
  })
})
