import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { ElAutocomplete } from 'element-plus'

const lookup = vi.hoisted(() => ({ searchManufacturer: vi.fn() }))
vi.mock('@/shell/api/lookup', () => lookup)

import SearchEnterprise from './SearchEnterprise.vue'

enableAutoUnmount(afterEach)
beforeEach(() => vi.clearAllMocks())

async function suggest(text: string) {
  const w = mount(SearchEnterprise, { props: { value: '' } })
  const props = w.findComponent(ElAutocomplete).props() as Record<string, unknown>
  const fetch = props.fetchSuggestions as (q: string, cb: (items: { value: string }[]) => void) => void
  const offered: { value: string }[][] = []
  fetch(text, (items) => offered.push(items))
  await flushPromises()
  return { w, offered }
}

describe('SearchEnterprise', () => {
  it('offers the catalogue manufacturers for a typed text, nothing for an empty one or a refusal', async () => {
    lookup.searchManufacturer.mockResolvedValueOnce({
      code: 200,
      message: '',
      result: [{ enterpriseName: '扬子江药业集团有限公司' }],
    })
    expect((await suggest(' 扬子江 ')).offered).toEqual([[{ value: '扬子江药业集团有限公司' }]])
    expect(lookup.searchManufacturer).toHaveBeenCalledWith({ condition: '扬子江' })
    expect((await suggest('  ')).offered).toEqual([[]])
    expect(lookup.searchManufacturer).toHaveBeenCalledTimes(1)
    lookup.searchManufacturer.mockResolvedValueOnce({ code: 500, message: '', result: null })
    expect((await suggest('x')).offered).toEqual([[]])
  })

  it('leaving the box keeps a name outside the catalogue; choosing one reports it', async () => {
    const w = mount(SearchEnterprise, { props: { value: '' } })
    const box = w.findComponent(ElAutocomplete)
    box.vm.$emit('update:modelValue', '本地饮片厂')
    box.vm.$emit('blur', new FocusEvent('blur'))
    box.vm.$emit('select', { value: '华润三九医药股份有限公司' })
    expect(w.emitted('getEnterprise')).toEqual([['本地饮片厂'], ['华润三九医药股份有限公司']])
  })
})
