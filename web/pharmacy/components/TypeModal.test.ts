import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { ElOption, ElSelect } from 'element-plus'

const api = vi.hoisted(() => ({ getProjectClassList: vi.fn(), error: vi.fn() }))
vi.mock('@/shell/api/catalogue', () => api)
vi.mock('element-plus', async (original) => ({
  ...(await original<object>()),
  ElMessage: { error: api.error },
}))

import TypeModal from './TypeModal.vue'
import { childrenOf } from '@/pharmacy/utils/classTree'

const TREE = [
  {
    value: '药品',
    dictName: '药品',
    children: [
      {
        value: '10',
        dictName: '中药',
        children: [{ value: 'CHINESE_MEDICINE_DECOCTION_PIECES', dictName: '饮片' }],
      },
      { value: '11', dictName: '西药', children: [{ value: 'WESTERN_MEDICINE', dictName: '西药' }] },
    ],
  },
  { value: 1, dictName: '材料', children: [{ value: '20', dictName: '耗材', children: [] }] },
]

beforeEach(() => {
  vi.clearAllMocks()
  document.body.innerHTML = ''
  api.getProjectClassList.mockResolvedValue({ code: 200, message: '', result: TREE })
})
enableAutoUnmount(afterEach)

describe('class cascade', () => {
  it.each([
    ['children of the chosen node', TREE, '药品', ['10', '11']],
    ['loose value match', TREE, '1', ['20']],
    ['no match gives none', TREE, '器械', []],
    ['no nodes gives none', undefined, '药品', []],
  ])('%s', (_, nodes, value, expected) => {
    expect(childrenOf(nodes, value).map((n) => n.value)).toEqual(expected)
  })
})

describe('TypeModal', () => {
  async function open() {
    const w = mount(TypeModal, { props: { visible: true }, attachTo: document.body })
    await flushPromises()
    const [type, finance, project] = w.findAllComponents(ElSelect)
    return { w, type, finance, project }
  }
  it('another type empties both lower selects and their options', async () => {
    const { type, finance, project } = await open()
    type.vm.$emit('update:modelValue', '药品')
    type.vm.$emit('change', '药品')
    await flushPromises()
    finance.vm.$emit('update:modelValue', '11')
    finance.vm.$emit('change', '11')
    project.vm.$emit('update:modelValue', 'WESTERN_MEDICINE')
    await flushPromises()
    expect(project.findAllComponents(ElOption)).toHaveLength(1)
    type.vm.$emit('update:modelValue', 1)
    type.vm.$emit('change', 1)
    await flushPromises()
    expect(finance.props('modelValue')).toBe('')
    expect(project.props('modelValue')).toBe('')
    expect(finance.findAllComponents(ElOption).map((o) => o.props('value'))).toEqual(['20'])
    expect(project.findAllComponents(ElOption)).toHaveLength(0)
  })

  it('OK emits the triple once; a cancel emits nothing chosen', async () => {
    const { w, type, finance, project } = await open()
    document.querySelector<HTMLElement>('.pub_dialog-ok')!.click()
    await flushPromises()
    expect(w.emitted('close')).toBeUndefined()
    type.vm.$emit('update:modelValue', '药品')
    type.vm.$emit('change', '药品')
    finance.vm.$emit('update:modelValue', '10')
    finance.vm.$emit('change', '10')
    project.vm.$emit('update:modelValue', '新的分类')
    await flushPromises()
    document.querySelector<HTMLElement>('.pub_dialog-ok')!.click()
    await flushPromises()
    expect(w.emitted('close')).toEqual([[{ type: '药品', financeType: '10', projectType: '新的分类' }]])
    await w.setProps({ visible: false })
    await flushPromises()
    expect(w.emitted('close')).toHaveLength(1)
    await w.setProps({ visible: true })
    await flushPromises()
    document.querySelector<HTMLElement>('.pub_dialog-close')!.click()
    await flushPromises()
    expect(w.emitted('close')![1]).toEqual([])
  })

  it('shows the message of a refused class tree', async () => {
    api.getProjectClassList.mockResolvedValue({ code: 500, message: '分类加载失败' })
    await open()
    expect(api.error).toHaveBeenCalledWith('分类加载失败')
  })
})
