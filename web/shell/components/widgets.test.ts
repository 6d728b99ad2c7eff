import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { nextTick } from 'vue'

const api = vi.hoisted(() => ({ getDictItems: vi.fn(), getMedicalDictItems: vi.fn(), error: vi.fn() }))
vi.mock('@/shell/api/dict', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error },
}))

import CDialog from '@/shell/components/CDialog.vue'
import DictSelect from '@/shell/components/DictSelect.vue'
import DictItemSelect from '@/shell/components/DictItemSelect.vue'
import CheckSelect from '@/shell/components/CheckSelect.vue'
import { usePagination } from '@/shell/composables/usePagination'

const GEND = [
  { value: '1', text: '男', dictId: 1 },
  { value: '2', text: '女', dictId: 1 },
]

beforeEach(() => {
  vi.clearAllMocks()
  document.body.innerHTML = ''
})
enableAutoUnmount(afterEach)
afterEach(() => vi.useRealTimers())

describe('CDialog', () => {
  const open = (props: Record<string, unknown> = {}) =>
    mount(CDialog, {
      props: { visible: true, ...props },
      slots: { default: '<p class="inner">x</p>' },
      attachTo: document.body,
    })

  it('reports its full-screen state once right after creation', async () => {
    const w = open()
    await nextTick()
    expect(w.emitted('fullscreen-change')).toEqual([[false]])
  })

  it('OK and back emit and leave it open; the close tool closes it once', async () => {
    const w = open({ showBakBtn: true, bakText: '清空面板' })
    await nextTick()
    document.querySelector<HTMLElement>('.pub_dialog-ok')!.click()
    document.querySelector<HTMLElement>('.pub_dialog-bak')!.click()
    expect(w.emitted('submit')).toHaveLength(1)
    expect(w.emitted('bakSubmit')).toHaveLength(1)
    expect(w.emitted('close')).toBeUndefined()
    expect(document.querySelector('.pub_dialog-bak')!.textContent).toContain('清空面板')
    document.querySelector<HTMLElement>('.pub_dialog-close')!.click()
    await flushPromises()
    expect(w.emitted('close')).toHaveLength(1)
    expect(w.emitted('update:visible')).toEqual([[false]])
  })

  it('asks its owner before the close tool closes it: a refusal keeps it open, a consent closes it', async () => {
    let answer = false
    const beforeClose = vi.fn(() => Promise.resolve(answer))
    const w = open({ beforeClose })
    await nextTick()
    document.querySelector<HTMLElement>('.pub_dialog-close')!.click()
    await flushPromises()
    expect(beforeClose).toHaveBeenCalledTimes(1)
    expect(w.emitted('close')).toBeUndefined()
    expect(document.querySelector('.inner')).not.toBeNull()
    answer = true
    document.querySelector<HTMLElement>('.pub_dialog-close')!.click()
    await flushPromises()
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('an empty title removes the header with its OK button and close tool', async () => {
    open({ title: '' })
    await nextTick()
    expect(document.querySelector('.inner')).not.toBeNull()
    expect(document.querySelector('.pub_dialog-ok')).toBeNull()
    expect(document.querySelector('.pub_dialog-close')).toBeNull()
  })

  it('the full-screen tool toggles the state and reports it', async () => {
    const w = open()
    await nextTick()
    document.querySelector<HTMLElement>('.pub_dialog-fullscreen')!.click()
    await nextTick()
    expect(w.emitted('fullscreen-change')).toEqual([[false], [true]])
    expect(document.querySelector('.pub_dialog.is-fullscreen')).not.toBeNull()
  })
})

describe('DictSelect / DictItemSelect', () => {
  it('loads the medical dictionary on mount and shows "value.text" read-only, matching loosely', async () => {
    api.getMedicalDictItems.mockResolvedValue({ code: 200, message: '', result: GEND })
    const w = mount(DictSelect, {
      props: { modelValue: 1, dictCode: 'GEND', readonly: true, showValue: true },
    })
    await flushPromises()
    expect(api.getMedicalDictItems).toHaveBeenCalledWith('GEND')
    expect(w.text()).toBe('1.男')
    await w.setProps({ modelValue: '2', showValue: false })
    expect(w.text()).toBe('女')
    expect(w.emitted('confirm')).toBeUndefined()
  })

  it('a value change confirms the item; the value 0 counts as empty', async () => {
    const w = mount(DictSelect, { props: { modelValue: 0, dataSource: GEND } })
    await flushPromises()
    await w.setProps({ modelValue: 0 })
    expect(w.emitted('confirm')).toBeUndefined()
    await w.setProps({ modelValue: 2 })
    await w.setProps({ modelValue: 9 })
    expect(w.emitted('confirm')).toEqual([[GEND[1]], [undefined]])
    const ro = mount(DictSelect, { props: { modelValue: 0, dataSource: GEND, readonly: true } })
    await flushPromises()
    expect(ro.text()).toBe('')
  })

  it('a code other than 200 shows the server message and leaves the list empty', async () => {
    api.getDictItems.mockResolvedValue({ code: 500, message: '字典不存在', result: null })
    const w = mount(DictItemSelect, { props: { modelValue: '1', dictCode: 'NOPE', readonly: true } })
    await flushPromises()
    expect(api.error).toHaveBeenCalledWith('字典不存在')
    expect(w.text()).toBe('')
  })

  it.each([
    [0, [['1']]],
    [1, [['2']]],
    [2, undefined],
  ])('DictItemSelect defaultIndex %i on a two-item list sets %j', async (defaultIndex, expected) => {
    api.getDictItems.mockResolvedValue({ code: 200, message: '', result: GEND })
    const w = mount(DictItemSelect, { props: { modelValue: '', dictCode: 'GEND', defaultIndex } })
    await flushPromises()
    expect(w.emitted('update:modelValue')).toEqual(expected)
    expect(w.emitted('change')).toEqual(expected)
  })

  it('DictItemSelect defaultIndex keeps a value that is already set', async () => {
    const w = mount(DictItemSelect, { props: { modelValue: '2', dataSource: GEND, defaultIndex: 0 } })
    await flushPromises()
    expect(w.emitted('update:modelValue')).toBeUndefined()
  })

  it('options read "value. text" with showValue', async () => {
    const w = mount(DictItemSelect, { props: { modelValue: '', dataSource: GEND, showValue: true } })
    await flushPromises()
    const select = w.findComponent({ name: 'ElSelect' })
    const labels = select.findAllComponents({ name: 'ElOption' }).map((o) => o.props('label'))
    expect(labels).toEqual(['1. 男', '2. 女'])
  })
})

describe('CheckSelect', () => {
  it('names fields through labelProps and reports a choice on every channel', async () => {
    const list = [{ code: 'A1', name: '甲', key: 7 }]
    const w = mount(CheckSelect, {
      props: { list, value: 'A1', labelProps: { label: 'name', value: 'code', id: 'key' }, showValue: true },
    })
    const select = w.findComponent({ name: 'ElSelect' })
    expect(select.props('modelValue')).toBe('A1')
    expect(select.props('placeholder')).toBe('请选择')
    select.vm.$emit('update:modelValue', 'A1')
    expect(w.emitted('update:modelValue')).toEqual([['A1']])
    expect(w.emitted('update:value')).toEqual([['A1']])
    expect(w.emitted('change')).toEqual([['A1']])
  })
})

describe('usePagination', () => {
  it('a new size keeps the page, a search starts at page 1', () => {
    const seen: [number, number][] = []
    const { pagination, handleSizeChange, handleCurrentChange, handleSearch } = usePagination(() =>
      seen.push([pagination.currentPage, pagination.pageSize]),
    )
    expect([pagination.currentPage, pagination.pageSize, pagination.total]).toEqual([1, 20, 0])
    expect(pagination.pageSizeOptions).toEqual([10, 20, 50, 100])
    handleCurrentChange(3)
    handleSizeChange(50)
    handleSearch()
    expect(seen).toEqual([
      [3, 20],
      [3, 50],
      [1, 50],
    ])
  })
})
