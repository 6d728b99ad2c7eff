// The doctor station's pickers, record and print preview on their own, against the real server,
// until the doctor station's page exists. Each shows what it handed back in an <output>.
import { h, reactive, ref, type VNode } from 'vue'
import { WESTERN } from '@/outpatient/components/record/recordFields'
import PartModal from '@/outpatient/components/pickers/PartModal.vue'
import AcupointModal from '@/outpatient/components/pickers/AcupointModal.vue'
import { getAcupointTree } from '@/shell/api/lookup'
import SearchDiag from '@/outpatient/components/record/SearchDiag.vue'
import Records from '@/outpatient/components/record/Records.vue'
import PrintPreview from '@/outpatient/components/print/PrintPreview.vue'
import { partsOfLine } from '@/outpatient/components/pickers/selection'
import type {
  AcupointChoice,
  DiagnosisEntry,
  DictTreeNode,
  PartChoice,
  RecordState,
} from '@/outpatient/types'

/** ?widget=d1-parts: the part picker of an examination line; #parts-line is the line it gives. */
function partsWidget() {
  const visible = ref(true)
  const chosen = ref<PartChoice[]>([])
  return () =>
    h('div', { id: 'd1-parts' }, [
      h('button', { id: 'parts-open', onClick: () => (visible.value = true) }, 'open'),
      h(PartModal, {
        visible: visible.value,
        selectedData: chosen.value,
        onSelect: (parts: PartChoice[]) => (chosen.value = parts),
        onClose: () => (visible.value = false),
      }),
      h('output', { id: 'parts-line' }, JSON.stringify(partsOfLine(chosen.value))),
    ])
}

/** ?widget=d1-acupoints: the acupoint picker over the seeded tree; #acupoints-chosen is its choice. */
function acupointsWidget() {
  const visible = ref(true)
  const tree = ref<DictTreeNode[]>([])
  const chosen = ref<AcupointChoice[]>([])
  void getAcupointTree().then((res) => {
    tree.value = Array.isArray(res.result) ? (res.result as DictTreeNode[]) : []
  })
  return () =>
    h('div', { id: 'd1-acupoints' }, [
      h(AcupointModal, {
        visible: visible.value,
        acupointData: tree.value,
        selectedData: chosen.value,
        onGetData: (points: AcupointChoice[]) => (chosen.value = points),
        onClose: () => (visible.value = false),
      }),
      h('output', { id: 'acupoints-chosen' }, JSON.stringify(chosen.value)),
    ])
}

/** ?widget=d1-diag&type=2: the diagnosis picker, opened; #diag-list lists the codes handed back. */
function diagWidget(p: URLSearchParams) {
  const visible = ref(true)
  const list = ref<DiagnosisEntry[]>([])
  return () =>
    h('div', { id: 'd1-diag' }, [
      h('button', { id: 'diag-open', onClick: () => (visible.value = true) }, 'open'),
      h(SearchDiag, {
        visible: visible.value,
        type: p.get('type') ?? '2',
        title: '疾病诊断',
        data: list.value,
        onClose: () => (visible.value = false),
        onGetDiagList: (_type: number | string, picked: DiagnosisEntry[]) => (list.value = picked),
      }),
      h('output', { id: 'diag-list' }, JSON.stringify(list.value.map((d) => d.diagnoseCode))),
    ])
}

/** ?widget=d1-records: the record editor; #record-state shows its case type and diagnosis. */
function recordsWidget() {
  // The record the editor edits: this page owns it, as the doctor station does.
  const state = reactive<RecordState>({ form: { diagnoseList: [], syndromeList: [] }, caseType: WESTERN })
  return () =>
    h('div', { id: 'd1-records' }, [
      h(Records, { state, doctorName: '王建国', departmentName: '内科', time: '2026-12-15 09:12:30' }),
      h(
        'output',
        { id: 'record-state' },
        JSON.stringify({
          caseType: state.caseType,
          diagnosis: state.form.diagnosis ?? '',
          diagnoseList: (state.form.diagnoseList ?? []).map((d) => d.diagnoseCode),
          temperature: state.form.temperature ?? '',
        }),
      ),
    ])
}

/** ?widget=d1-print: the preview of a western prescription whose lines carry prices. */
function printWidget() {
  sessionStorage.setItem('MERCHANT_SHOPS', JSON.stringify({ id: 1, organizationName: '康宁社区诊所' }))
  return () =>
    h('div', { id: 'd1-print' }, [
      h(PrintPreview, {
        visible: true,
        sheet: 'west',
        userData: {
          outpatientCode: 'MZ202612150007',
          patient: { name: '李秀兰', gender: 2, age: '46', mobile: '13800138000' },
        },
        recordData: {
          dateTime: '2026-12-15 09:12:30',
          departmentName: '内科',
          caseContent: { diagnosis: '急性支气管炎' },
        },
        printData: {
          subTypeName: '普通',
          totalPrice: 32.5,
          projectList: [
            {
              projectName: '阿莫西林胶囊',
              spec: '0.25g*24粒',
              count: 2,
              countUnit: '盒',
              dose: 0.5,
              contentUnit: 'g',
              approach: '口服',
              frequency: '3次/日(tid)',
              days: 5,
              retailPrice: 16.25,
              countPrice: '32.50',
            },
          ],
        },
      }),
    ])
}

export const doctorRecordWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'd1-parts': partsWidget,
  'd1-acupoints': acupointsWidget,
  'd1-diag': diagWidget,
  'd1-records': recordsWidget,
  'd1-print': printWidget,
}
