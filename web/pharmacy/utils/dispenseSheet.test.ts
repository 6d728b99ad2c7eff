import { describe, expect, it } from 'vitest'
import type { DispenseScope } from '@/pharmacy/constants/pharmacyStation'
import { nextScopes } from './dispenseSheet'

describe('prescription scopes', () => {
  const four: DispenseScope[] = ['infusion', 'westCommon', 'westPediatric', 'chinese']
  it.each([
    ['ticking the four adds 全部', ['infusion', 'westCommon', 'westPediatric'], four, [...four, 'all']],
    [
      'unticking 中医 removes 全部',
      [...four, 'all'],
      ['infusion', 'westCommon', 'westPediatric', 'all'],
      ['infusion', 'westCommon', 'westPediatric'],
    ],
    ['ticking 全部 ticks all', ['chinese'], ['chinese', 'all'], [...four, 'all']],
    ['unticking 全部 unticks all', [...four, 'all'], four, []],
    ['one scope stays one', [], ['infusion'], ['infusion']],
  ] as [string, DispenseScope[], DispenseScope[], DispenseScope[]][])('%s', (_, before, after, expected) => {
    expect(nextScopes(before, after)).toEqual(expected)
  })
})
