// The doctor station's service blocks on their own, against the real business server.
import { h, ref, type VNode } from 'vue'
import ServiceBlock from '@/outpatient/components/services/ServiceBlock.vue'
import { SERVICE_BLOCK_KINDS, type ServiceBlockKind } from '@/outpatient/constants/serviceBlocks'
import type { ServiceLine } from '@/outpatient/types'

/**
 * ?widget=service-block&kind=check&masked=1: one block of that kind (all five without a kind);
 * #service-lines-<kind> holds the block's lines and #service-events-<kind> what it emitted.
 */
function serviceBlockWidget(params: URLSearchParams) {
  const asked = params.get('kind') as ServiceBlockKind | null
  const kinds = asked && SERVICE_BLOCK_KINDS.includes(asked) ? [asked] : SERVICE_BLOCK_KINDS
  const blocks = ref<Record<string, { tableData: ServiceLine[] } | null>>({})
  const events = ref<Record<string, unknown[]>>({})
  // One lasting ref function per block: a new one on every render would unset and set the ref again.
  const refs = Object.fromEntries(
    kinds.map((kind) => [
      kind,
      (el: unknown) => (blocks.value[kind] = el as { tableData: ServiceLine[] } | null),
    ]),
  )
  const note = (kind: string, event: unknown) => (events.value[kind] = [...(events.value[kind] ?? []), event])
  const lines = (kind: string) =>
    (blocks.value[kind]?.tableData ?? []).map((l) => ({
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
          ref: refs[kind],
          onDeletePro: () => note(kind, 'deletePro'),
          onDeleteItem: (p: unknown) => note(kind, p),
          onPrint: (p: { totalPrice: string }) => note(kind, { print: p.totalPrice }),
        }),
        h('output', { id: `service-lines-${kind}` }, JSON.stringify(lines(kind))),
        h('output', { id: `service-events-${kind}` }, JSON.stringify(events.value[kind] ?? [])),
      ]),
    )
}

export const d3Widgets: Record<string, (p: URLSearchParams) => () => VNode> = {
  'service-block': serviceBlockWidget,
}
