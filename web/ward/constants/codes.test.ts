import { describe, expect, it } from 'vitest'
import { settlementStatusOptions } from '@/ward/constants/codes'

describe('ward code sets', () => {
  it('offer the settlement status in the discharged list order', () => {
    expect(settlementStatusOptions.map((o) => `${o.value} ${o.label}`)).toEqual([
      '3 已封账',
      '1 待结算',
      '2 已结算',
    ])
  })
})
