import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { reactive } from 'vue'
import { ElInput, ElSelect } from 'element-plus'

const api = vi.hoisted(() => ({
  getPharmacyPage: vi.fn(),
  getProjectClassTree: vi.fn(),
}))
vi.mock('@/pharmacy/api/pharmacy', () => ({ getPharmacyPage: api.getPharmacyPage }))
vi.mock('@/shell/api/catalogue', () => ({ getProjectClassTree: api.getProjectClassTree }))

import DispensingFilters from './DispensingFilters.vue'
import { defaultFilters, detailStateSelects } from '@/pharmacy/dispensing/details'

enableAutoUnmount(afterEach)

async function bar(selects = detailStateSelects) {
  api.getPharmacyPage.mockResolvedValue({
    code: 200,
    result: { list: [{ id: 7, pharmacyName: '住院药房' }] },
  })
  api.getProjectClassTree.mockResolvedValue({ code: 200, result: [] })
  const filters = reactive(defaultFilters())
  const w = mount(DispensingFilters, {
    props: { filters, keywordPlaceholder: '项目名称', keywordWidth: 240, selects },
  })
  await flushPromises()
  return { w, filters }
}

describe('the dispensing filter bar', () => {
  it("lists the shared selects, then the list's own, each bound to its filter", async () => {
    const { w, filters } = await bar()
    const selects = w.findAllComponents(ElSelect)
    expect(selects.map((s) => s.props('placeholder'))).toEqual([
      '就诊类型',
      '选择药房',
      '选择类别',
      '财务分类',
      '选择状态',
      '选择来源',
      '上传状态',
    ])
    expect(selects[1].findAllComponents({ name: 'ElOption' }).map((o) => o.props('label'))).toEqual([
      '住院药房',
    ])
    selects[5].vm.$emit('update:modelValue', 'his')
    expect(filters.source).toBe('his')
  })

  it('asks to empty the finance class on a category, to search on any other change', async () => {
    const { w } = await bar([])
    const selects = w.findAllComponents(ElSelect)
    selects[2].vm.$emit('change', '1')
    expect(w.emitted('category-change')).toHaveLength(1)
    expect(w.emitted('search')).toBeUndefined()
    selects[3].vm.$emit('change', '西药')
    await w.findComponent(ElInput).find('input').trigger('keyup', { key: 'Enter' })
    expect(w.emitted('search')).toHaveLength(2)
  })
})
