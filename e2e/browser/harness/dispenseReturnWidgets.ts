// The dispensing page's return dialog on its own, on a fixed record, so that its count rules can be
// walked in the browser before records come from the server: ?widget=dw-return[&held=1].
import { h, ref, type VNode } from 'vue'
import ReturnModal from '@/pharmacy/components/dispensing/ReturnModal.vue'
import type { DispenseGroup } from '@/pharmacy/dispensing/types'

type Widget = (p: URLSearchParams) => () => VNode

/** A western line, a split one and a Chinese line of 10 g in a group of 7 doses (70 g returnable). */
const groupsOf = (held: boolean): DispenseGroup[] => [
  {
    type: 1,
    typeName: '西药处方',
    dispenseProjectList: [
      {
        id: 1,
        sourceId: 1,
        projectName: '阿莫西林胶囊',
        num: 2,
        returnNum: 0,
        split: 0,
        status: held ? 8 : 2,
      },
      { id: 2, sourceId: 2, projectName: '布洛芬片', num: 4, returnNum: 0, split: 1, status: 2 },
    ],
  },
  {
    type: 3,
    typeName: '中药处方',
    usageInfo: { doseCount: 7 },
    dispenseProjectList: [
      { id: 3, projectName: '黄芪', num: 10, unit: 'g', returnNum: 0, split: 0, status: 2 },
    ],
  },
]

const returnWidget: Widget = (p) => {
  const visible = ref(true)
  const groups = groupsOf(p.get('held') === '1')
  return () =>
    h('div', { id: 'dw-return' }, [
      h(ReturnModal, {
        visible: visible.value,
        dispenseId: 0,
        groups,
        onClose: () => (visible.value = false),
      }),
      h('output', { id: 'dw-return-open' }, String(visible.value)),
    ])
}

export const dispenseReturnWidgets: Record<string, Widget> = { 'dw-return': returnWidget }
