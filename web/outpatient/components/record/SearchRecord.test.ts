import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import SearchRecord from './SearchRecord.vue'

enableAutoUnmount(afterEach)
afterEach(() => (document.body.innerHTML = ''))

const tree = [
  {
    id: 1,
    typeCode: 'ZS',
    dictName: '主诉',
    children: [
      { id: 11, typeCode: 'ZS', dictName: '咳嗽' },
      { id: 12, typeCode: 'ZS', dictName: '咳痰' },
      { id: 13, typeCode: 'ZS', dictName: '发热' },
      { id: 14, typeCode: 'ZS', dictName: '部位', children: [{ id: 141, dictName: '咽痛' }] },
    ],
  },
  { id: 2, typeCode: 'JWS', dictName: '既往史', children: [{ id: 21, dictName: '既往体健' }] },
]

describe('SearchRecord', () => {
  it('marks the phrases of the text and drops the second one on its click', async () => {
    const w = mount(SearchRecord, {
      props: { tableData: tree, type: 'ZS', field: 'chiefComplaint', modelValue: '咳嗽，咳痰、发热' },
      attachTo: document.body,
    })
    await w.find('textarea').trigger('focus')
    await nextTick()
    const chips = () => [...document.querySelectorAll('.phrase-chip')]
    // The ZS node's candidates only; a candidate with children is a labelled row of its chips.
    expect(chips().map((c) => c.textContent?.trim())).toEqual(['咳嗽', '咳痰', '发热', '咽痛'])
    expect(chips().filter((c) => c.querySelector('.el-tag--dark'))).toHaveLength(3)
    expect(document.body.textContent).toContain('已选 3 项')

    ;(chips()[1]!.querySelector('.el-tag') as HTMLElement).click()
    expect(w.emitted('update:modelValue')?.at(-1)).toEqual(['咳嗽，发热'])
    expect(w.emitted('getChooseVal')?.at(-1)).toEqual([
      'chiefComplaint',
      { dictName: '咳痰', dictId: 12, action: 'remove' },
      'toggle',
    ])
  })

  it('keeps Enter out of the text and reports the typed text on leaving', async () => {
    const w = mount(SearchRecord, { props: { tableData: tree, type: 'ZS', field: 'f', modelValue: '头痛' } })
    const area = w.find('textarea')
    const enter = new KeyboardEvent('keydown', { key: 'Enter', cancelable: true })
    area.element.dispatchEvent(enter)
    expect(enter.defaultPrevented).toBe(true)
    expect(w.emitted('enter')).toHaveLength(1)
    await area.trigger('blur')
    expect(w.emitted('getChooseVal')?.at(-1)).toEqual(['f', { dictName: '头痛' }, 'input'])
  })
})
