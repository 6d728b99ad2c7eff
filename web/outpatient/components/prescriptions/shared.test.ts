import { describe, expect, it } from 'vitest'
import { takeOutSaved, useSubType } from './shared'

describe('takeOutSaved', () => {
  it('removes the line and answers its id only when it was saved', () => {
    const list = [{ id: 7 }, { id: '' }, {}]
    expect(takeOutSaved(list, 1)).toBeNull()
    expect(takeOutSaved(list, 0)).toBe(7)
    expect(list).toEqual([{}])
    expect(takeOutSaved(list, 5)).toBeNull()
    expect(list).toEqual([{}])
  })
})

describe('useSubType', () => {
  const options = [
    { value: 1, text: '普通' },
    { value: 2, text: '急诊' },
  ]
  it('starts from the loaded type, else 1 普通, and names a chosen type from the list', () => {
    const loaded = useSubType({ subType: 2, subTypeName: '急诊' }, () => options)
    expect([loaded.subType.value, loaded.subTypeName.value]).toEqual(['2', '急诊'])
    const fresh = useSubType({}, () => options)
    expect([fresh.subType.value, fresh.subTypeName.value]).toEqual(['1', '普通'])
    fresh.onSubType('2')
    expect([fresh.subType.value, fresh.subTypeName.value]).toEqual(['2', '急诊'])
    fresh.onSubType('9')
    expect([fresh.subType.value, fresh.subTypeName.value]).toEqual(['9', ''])
  })
})
