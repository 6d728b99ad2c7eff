// The doctor station's service blocks on their own, against the real business server.
import { h, reactive, ref, type VNode } from 'vue'
import ServiceBlock from '@/outpatient/components/services/ServiceBlock.vue'
import { SERVICE_BLOCK_KINDS, type ServiceBlockKind } from '@/outpatient/constants/serviceBlocks'
import type { BlockState, ServiceLine } from '@/outpatient/types'

/**
 * ?widget=service-block&kind=check&masked=1: one block of that kind (all five without a kind);
 * #service-lines-<kind> holds the block's lines and #service-events-<kind> what it emitted.
 */
function serviceBlockWidget(params: URLSearchParams) {
  const asked = params.get('kind') as ServiceBlockKind | null
  const kinds = asked && SERVICE_BLOCK_KINDS.includes(asked) ? [asked] : SERVICE_BLOCK_KINDS
  // What each block holds now: this page owns it, as the doctor station's blocks do.
  const states = Object.fromEntries(kinds.map((kind) => [kind, reactive<BlockState>({})]))
  const events = ref<Record<string, unknown[]>>({})
  const note = (kind: string, event: unknown) => (events.value[kind] = [...(events.value[kind] ?? []), event])
  const lines = (kind: string) =>
    ((states[kind]?.tableData ?? []) as ServiceLine[]).map((l) => ({
      projectName: l.projectName,
      count: l.count,
      countUnit: l.countUnit,
      executiveDeptId: l.executiveDeptId,
      parts: l.parts,
      partList: l.partList,
      sampleType: l.sampleType,
      countPrice: l.countPrice,
    }))
  return () =>
    h(
      'div',
      { id: 'service-blocks' },
      kinds.flatMap((kind): VNode[] => [
        h(ServiceBlock, {
          kind,
          showMask: params.get('masked') === '1',
          state: states[kind],
          onDeletePro: () => note(kind, 'deletePro'),
          onDeleteItem: (p: unknown) => note(kind, p),
          onPrint: (p: { totalPrice: string }) => note(kind, { print: p.totalPrice }),
        }),
        h('output', { id: `service-lines-${kind}` }, JSON.stringify(lines(kind))),
        h('output', { id: `service-events-${kind}` }, JSON.stringify(events.value[kind] ?? [])),
      ]),
    )
}

export const serviceBlockWidgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'service-block': serviceBlockWidget,
}
