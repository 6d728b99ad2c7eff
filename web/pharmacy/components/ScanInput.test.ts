import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import { ElInput } from 'element-plus'
import ScanInput from './ScanInput.vue'

enableAutoUnmount(afterEach)

function setup(modelValue: unknown = '') {
  const w = mount(ScanInput, { props: { modelValue, placeholder: '扫码' }, attachTo: document.body })
  const inner = w.findComponent(ElInput)
  const type = (text: string) => inner.vm.$emit('update:modelValue', text)
  const shown = () => (w.find('input').element as HTMLInputElement).value
  return { w, inner, type, shown }
}

describe('ScanInput', () => {
  it('a scanner code ended by CR LF is one scan of the bare code', async () => {
    const { w, type, shown } = setup()
    type('6901234567892\r')
    type('6901234567892\n')
    await nextTick()
    expect(w.emitted('scan')).toEqual([['6901234567892']])
    expect(w.emitted('update:modelValue')).toEqual([['6901234567892']])
    expect(shown()).toBe('6901234567892')
  })

  it("the scanner's Enter while finishing is no enter; a typed Enter is", async () => {
    const { w, type, inner } = setup()
    type('123\r\n')
    await inner.find('input').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('enter')).toBeUndefined()
    await nextTick()
    type('1234')
    await inner.find('input').trigger('keydown', { key: 'Enter' })
    expect(w.emitted('enter')).toEqual([['1234']])
    expect(w.emitted('scan')).toHaveLength(1)
  })

  it('selects the whole text after a scan, so the next scan replaces it', async () => {
    const { type, w } = setup()
    type('111\n')
    await nextTick()
    await nextTick()
    const input = w.find('input').element as HTMLInputElement
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 3])
    type('222\n')
    await nextTick()
    expect(w.emitted('scan')).toEqual([['111'], ['222']])
  })

  it('follows the model, passes attributes on, and clears', async () => {
    const { w, inner, shown } = setup(42)
    expect(shown()).toBe('42')
    expect(w.find('input').attributes('placeholder')).toBe('扫码')
    await w.setProps({ modelValue: null })
    expect(shown()).toBe('')
    inner.vm.$emit('clear')
    expect(w.emitted('update:modelValue')).toEqual([['']])
    expect(w.emitted('clear')).toBeUndefined()
    await nextTick()
    expect(w.emitted('clear')).toHaveLength(1)
  })
})
