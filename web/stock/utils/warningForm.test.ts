import { describe, expect, it } from 'vitest'
import { warningInputs, warningPayload } from './warningForm'

const drug = { projectId: 3, maxUnit: '箱', unit: '盒', minUnit: '粒' }

describe('warning stock form', () => {
  it('shows one input per unit the drug has', () => {
    expect(warningInputs(drug).map((i) => i.field)).toEqual(['maxNum', 'num', 'minNum'])
    expect(warningInputs({ unit: '瓶' })).toEqual([{ field: 'num', unit: '瓶' }])
  })

  it.each([
    [{}, null],
    [{ maxNum: null, num: undefined, minNum: null }, null],
    [{ minNum: 0 }, { projectId: 3, minNum: 0 }], // 0 in a single unit is accepted
    [
      { maxNum: 1, num: 2, minNum: 3 },
      { projectId: 3, maxNum: 1, num: 2, minNum: 3 },
    ],
  ])('%o sends %o', (form, payload) => {
    expect(warningPayload(drug, form)).toEqual(payload)
  })

  it('drops a count of a unit the drug lacks', () => {
    expect(warningPayload({ projectId: 3, unit: '瓶' }, { maxNum: 2 })).toBeNull()
  })
})
