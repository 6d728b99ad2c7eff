import { describe, expect, it } from 'vitest'
import { applyForecast } from './useGrouping'

describe('forecast answer', () => {
  it('takes the first group as the case group', () => {
    const c: Record<string, unknown> = { id: 1 }
    const { grouped, view } = applyForecast(c, {
      results: [
        { drgCode: 'ES23', drgName: '呼吸', profitOrLoss: -240, benchmarkCost: 11760 },
        { drgCode: 'ES21', drgName: '呼吸重' },
      ],
    })
    expect(grouped).toBe(true)
    expect(view.results).toHaveLength(2)
    expect(c).toMatchObject({ drgCode: 'ES23', balancePrice: -240, benchmarkCost: 11760 })
  })

  it('counts an empty results list as a failure and empties the group fields', () => {
    const c: Record<string, unknown> = { id: 1, drgCode: 'ES23', drgName: 'x', weights: 1 }
    const { grouped, view } = applyForecast(c, { results: [], tips: '未能入组', suggest: '请核对' })
    expect(grouped).toBe(false)
    expect(view).toEqual({ results: [], tips: '未能入组', suggest: '请核对' })
    expect(c.drgCode).toBe('')
    expect(c.weights).toBe('')
  })
})
