// Mounts shared widgets on their own, with the real client and the real business server, so the
// browser tests can drive them under the page's policy. The session comes from the test's login.
import { createApp, h, ref, type Component, type VNode } from 'vue'
import { createPinia } from 'pinia'
import DictSelect from '@/shell/components/DictSelect.vue'
import DictItemSelect from '@/shell/components/DictItemSelect.vue'
import DrugSearch from '@/shell/components/DrugSearch.vue'
import { getProjectClassCode, searchPlatformMedicalService } from '@/shell/api/catalogue'
import DiagnosisAddDialog from '@/insurance/components/DiagnosisAddDialog.vue'
import PatientList from '@/front-desk/components/patient/PatientList.vue'
import type { DiagnosisItem } from '@/insurance/types'
import type { PatientArchive } from '@/front-desk/types'
import InstrWestModal from '@/front-desk/components/instructions/instrWestModal.vue'
import InstrChModal from '@/front-desk/components/instructions/instrChModal.vue'
import InstrServiceModal from '@/front-desk/components/instructions/instrServiceModal.vue'
import { quickRegistrationWidgets } from './quickRegistrationWidgets'
import { serviceBlockWidgets } from './serviceBlockWidgets'
import { prescriptionWidgets } from './prescriptionWidgets'
import { doctorRecordWidgets } from './doctorRecordWidgets'
import { stockInWidgets } from './stockInWidgets'
import { settlementDialogWidgets } from './settlementDialogWidgets'
import { insuranceSettlementWidgets } from './insuranceSettlementWidgets'
import { purchaseEditorWidgets } from './purchaseEditorWidgets'
import { dispenseReturnWidgets } from './dispenseReturnWidgets'
import { refundWidgets } from './refundWidgets'
import { patientInfoWidgets } from './patientInfoWidgets'
import { orderCheckWidgets } from './orderCheckWidgets'
import { orderPanelWidgets } from './orderPanelWidgets'
import { orderEditorWidgets } from './orderEditorWidgets'
import { temperatureSheetWidgets } from './temperatureSheetWidgets'
import { temperatureBenchWidgets } from './temperatureBenchWidgets'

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

// The diagnosis picker and the patient picker on their own: neither has a page of its own yet.
// Each shows what it handed back in an <output>, so a test can read it.
const codes = (text: string | null): DiagnosisItem[] =>
  (text ?? '')
    .split(',')
    .filter(Boolean)
    .map((diagnoseCode) => ({ diagnoseCode }))

/** ?widget=diagnosis&type=2&initial=A,B&disabled=C: the picker, opened; #diagnosis-submitted lists the codes. */
function diagnosisWidget(params: URLSearchParams) {
  const visible = ref(true)
  const submitted = ref<string[][]>([])
  const initial = codes(params.get('initial'))
  const disabled = codes(params.get('disabled'))
  return () =>
    h('div', { id: 'diagnosis' }, [
      h('button', { id: 'diagnosis-open', onClick: () => (visible.value = true) }, 'open'),
      h(DiagnosisAddDialog, {
        visible: visible.value,
        title: '添加诊断',
        type: params.get('type') ?? '2',
        single: params.get('single') === '1',
        initialSelection: initial,
        disabledSelection: disabled,
        onClose: () => (visible.value = false),
        onSubmit: (rows: DiagnosisItem[]) => submitted.value.push(rows.map((r) => r.diagnoseCode)),
      }),
      h('output', { id: 'diagnosis-submitted' }, JSON.stringify(submitted.value)),
    ])
}

/** ?widget=patient-list&condition=...: the patient picker, opened; #patient-chosen names the choice. */
function patientListWidget(params: URLSearchParams) {
  const visible = ref(true)
  const chosen = ref<PatientArchive | null>(null)
  return () =>
    h('div', { id: 'patient-list' }, [
      h(PatientList, {
        visible: visible.value,
        condition: params.get('condition') ?? '',
        onClose: () => (visible.value = false),
        onGetPatient: (p: PatientArchive) => (chosen.value = p),
      }),
      h('output', { id: 'patient-chosen', 'data-open': String(visible.value) }, chosen.value?.name ?? ''),
    ])
}

/**
 * ?widget=instructions&west=&ch=&chType=&service=: the three description dialogs with those codes,
 * each opened by its button (#open-west, #open-ch, #open-service) as the charging screen opens them.
 */
function instructionsWidget(params: URLSearchParams) {
  const open = ref('')
  const dialogs: [string, Component, Record<string, unknown>][] = [
    ['west', InstrWestModal, { chsCode: params.get('west') ?? '' }],
    ['ch', InstrChModal, { chsCode: params.get('ch') ?? '', projectType: params.get('chType') ?? '' }],
    ['service', InstrServiceModal, { countryCode: params.get('service') ?? '' }],
  ]
  return () =>
    h(
      'div',
      { id: 'instructions' },
      dialogs.flatMap(([name, dialog, data]) => [
        h('button', { id: `open-${name}`, onClick: () => (open.value = name) }, name),
        h(dialog, { visible: open.value === name, data, onClose: () => (open.value = '') }),
      ]),
    )
}

const pickers: Record<string, (p: URLSearchParams) => () => VNode> = {
  diagnosis: diagnosisWidget,
  'patient-list': patientListWidget,
  instructions: instructionsWidget,
  ...quickRegistrationWidgets,
  ...serviceBlockWidgets,
  ...prescriptionWidgets,
  ...doctorRecordWidgets,
  ...stockInWidgets,
  ...settlementDialogWidgets,
  ...insuranceSettlementWidgets,
  ...purchaseEditorWidgets,
  ...dispenseReturnWidgets,
  ...refundWidgets,
  ...patientInfoWidgets,
  ...orderCheckWidgets,
  ...orderPanelWidgets,
  ...orderEditorWidgets,
  ...temperatureSheetWidgets,
  ...temperatureBenchWidgets,
}
const picker = pickers[params.get('widget') ?? '']?.(params)

createApp({
  render: () => (picker ? picker() : params.get('widget') === 'platform' ? platformSearch() : dictWidgets()),
})
  .use(createPinia())
  .mount('#app')
