import { describe, expect, it } from 'vitest'
import { nursingChanges, nursingState, optionClick, replaceQuestion } from './nursingOrder'
import { skinTestBody } from './skinTest'

const level = { label: '护理级别', value: 'HLJB', field: 'orderField11', options: ['一级护理', '二级护理'] }
const diet = { label: '膳食', value: 'SS', field: 'orderField12', options: ['普食', '流食'] }

describe('nursing orders', () => {
  const rows = [
    { orderName: '一级护理', status: 4 },
    { orderName: '流食', status: 7 },
  ]

  it('takes the current option from the orders that are not stopped', () => {
    expect(nursingState([level, diet], rows)).toEqual({
      orderField11: { saved: '一级护理', current: '一级护理' },
      orderField12: { saved: '', current: '' },
    })
  })

  it('clicking the current option stops it; another over a saved one asks; otherwise it is chosen', () => {
    const saved = { saved: '一级护理', current: '一级护理' }
    expect(optionClick(saved, '一级护理')).toEqual({ kind: 'stop', option: '一级护理' })
    expect(optionClick(saved, '二级护理')).toEqual({ kind: 'ask', saved: '一级护理', option: '二级护理' })
    expect(optionClick({ saved: '', current: '' }, '普食')).toEqual({ kind: 'choose', option: '普食' })
    expect(optionClick({ saved: '一级护理', current: '二级护理' }, '一级护理')).toEqual({
      kind: 'choose',
      option: '一级护理',
    })
    expect(replaceQuestion('一级护理', '二级护理')).toBe(
      '是否停止当前【一级护理】并新增一条【二级护理】医嘱！',
    )
  })

  it('keeps an unconfirmed choice when the list reloads after the stop, and hands over the changes', () => {
    const chosen = {
      orderField11: { saved: '一级护理', current: '二级护理' },
      orderField12: { saved: '', current: '' },
    }
    const reloaded = nursingState([level, diet], [{ orderName: '一级护理', status: 7 }], chosen)
    expect(reloaded.orderField11).toEqual({ saved: '', current: '二级护理' })
    expect(nursingChanges(reloaded)).toEqual({
      data: { orderField11: '二级护理' },
      changedFields: ['orderField11'],
    })
  })
})

describe('skin test', () => {
  it('sends the result as its text and needs every field and an order', () => {
    const form = { result: 2, executeTime: '2026-12-15 09:00:00', nurseId: '41' }
    expect(skinTestBody(form, { id: 5 })).toEqual({
      body: { orderId: 5, skinTestResult: '2', executeTime: '2026-12-15 09:00:00', nurseId: '41' },
    })
    expect(skinTestBody({ ...form, result: 1 }, { id: '6' })).toMatchObject({ body: { skinTestResult: '1' } })
    expect(skinTestBody({ ...form, result: '' }, { id: 5 })).toEqual({ warning: '请完善皮试信息' })
    expect(skinTestBody({ ...form, nurseId: '' }, { id: 5 })).toEqual({ warning: '请完善皮试信息' })
    expect(skinTestBody(form, {})).toEqual({ warning: '医嘱数据缺失' })
  })
})
