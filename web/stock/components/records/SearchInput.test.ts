import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import SearchInput from './SearchInput.vue'

describe('SearchInput', () => {
  it('hands over the text on Enter and on the button, an emptied box included', async () => {
    const w = mount(SearchInput, { props: { placeholder: '项目名称' } })
    const input = w.find('input')
    expect(input.attributes('placeholder')).toBe('项目名称')
    await input.setValue('阿莫西林')
    await input.trigger('keyup', { key: 'Enter' })
    await input.setValue('')
    await w.find('button').trigger('click')
    expect(w.emitted('handleSearch')).toEqual([['阿莫西林'], ['']])
  })
})
