// Mounts shared widgets on their own, with the real client and the real business server, so the
// browser tests can drive them under the page's policy. The session comes from the test's login.
import { createApp, h, ref, type Component } from 'vue'
import { createPinia } from 'pinia'
import DictSelect from '@/shell/components/DictSelect.vue'
import DictItemSelect from '@/shell/components/DictItemSelect.vue'
import DrugSearch from '@/shell/components/DrugSearch.vue'
import { getProjectClassCode, searchPlatformMedicalService } from '@/admin/api/project'

const params = new URLSearchParams(location.search)
const medical = ref<string | number>(params.get('value') ?? '')
const general = ref<string | number>('')

// ?widget=platform: the platform catalogue search of the examination editor, filed under the
// finance class named 检查 of the service class tree, as the editor searches it.
interface FinanceClass {
  value: string
  dictName: string
}
const platformRows = ref<Record<string, unknown>[]>([])
const examClass = ref('')
const platformSearch = () =>
  h('div', { id: 'platform', 'data-class': examClass.value }, [
    // A generic component: h() cannot infer its row type, which this page does not need.
    h(DrugSearch as Component, {
      placeholder: '请搜索项目名称、国家编码',
      tableData: platformRows.value,
      columns: [
        { prop: 'projectName', label: '项目名称', minWidth: 160 },
        { prop: 'projectType', label: '项目分类', width: 100 },
        { prop: 'countryCode', label: '国家编码', width: 110 },
      ],
      onSearch: async (keyword: string) => {
        const res = await searchPlatformMedicalService({ condition: keyword, projectType: examClass.value })
        platformRows.value =
          res.code === 200 && Array.isArray(res.result) ? (res.result as Record<string, unknown>[]) : []
      },
    }),
  ])
if (params.get('widget') === 'platform') {
  void getProjectClassCode({ typeCode: 'FWS' }).then((res) => {
    const classes = (Array.isArray(res.result) ? res.result : []) as FinanceClass[]
    examClass.value = classes.find((c) => c.dictName === '检查')?.value ?? ''
  })
}

const dictWidgets = () =>
  h('div', [
    h('div', { id: 'medical' }, [
      h(DictSelect, {
        dictCode: params.get('medical') ?? 'GEND',
        modelValue: medical.value,
        'onUpdate:modelValue': (v: unknown) => (medical.value = v as string | number),
      }),
    ]),
    h('div', { id: 'medical-readonly' }, [
      h(DictSelect, {
        dictCode: params.get('medical') ?? 'GEND',
        modelValue: medical.value,
        readonly: true,
        showValue: true,
      }),
    ]),
    h('div', { id: 'general' }, [
      h(DictItemSelect, {
        dictCode: params.get('general') ?? 'DW',
        modelValue: general.value,
        defaultIndex: 0,
        'onUpdate:modelValue': (v: unknown) => (general.value = v as string | number),
      }),
    ]),
    h('output', { id: 'general-value' }, String(general.value)),
  ])

createApp({
  render: () => (params.get('widget') === 'platform' ? platformSearch() : dictWidgets()),
})
  .use(createPinia())
  .mount('#app')
