// Grouping and ungrouping of a stay's orders on the doctor station. The checks are pure functions
// over the listed rows and the selection, so the messages a doctor gets can be tested without a
// table; the composable sends the calls and reports through the panel's message dialog.
import { toText } from '@/shell/utils/format'
import { ElMessage } from 'element-plus'
import { groupOrders, ungroupOrder } from '@/orders/api/clinical'
import { OrderStatus } from '@/orders/utils/orderCodes'
import { succeeded } from '@/shell/utils/feedback'
import { logRequestError } from '@/shell/utils/logError'
import type { OrderRow } from '@/orders/types'

export const GROUP_MESSAGES = {
  notWaiting: '只有待提交状态的医嘱才能进行分组',
  notAdjacent: '分组需选择相邻的2条以上医嘱，请重新选择后再分组！',
  typeDiffers: '项目类别不同，不能进行分组，请重新选择后再分组！',
  submittedGroup: '当前分组【已提交】无法撤消分组，如需撤消分组需先撤消提交医嘱。',
  noneToUngroup: '请选择需要撤组的医嘱',
} as const

/** The group key of a row: its group number as text, empty for an ungrouped row. */
export function groupKeyOf(row: { groupNo?: unknown }): string {
  const g = row.groupNo
  return toText(g).trim()
}

const isWaiting = (row: OrderRow) => Number(row.status) === OrderStatus.WAIT_SUBMIT

/** "撤组" when any selected row belongs to a group, else "分组". */
export const groupButtonText = (selected: readonly OrderRow[]): '撤组' | '分组' =>
  selected.some((r) => groupKeyOf(r) !== '') ? '撤组' : '分组'

/** Ungrouping needs one selected row, grouping two. */
export function isGroupButtonDisabled(selected: readonly OrderRow[]): boolean {
  return groupButtonText(selected) === '撤组' ? selected.length === 0 : selected.length < 2
}

/** The usage fields that must agree within a group, in the order the message names them. */
const SAME_FIELDS = [
  ['approach', '途径'],
  ['frequency', '频次'],
  ['ivgtt', '滴速'],
] as const

/** A row's place in the list: the row itself, else the row with its id (a table's copy of it). */
function positionIn(list: readonly OrderRow[], row: OrderRow): number {
  const at = list.indexOf(row)
  if (at >= 0 || row.id === undefined || row.id === null || row.id === '') return at
  return list.findIndex((r) => r.id === row.id)
}

/** The selected rows in the list's order, whatever order they were ticked in (unlisted ones last). */
export function inListOrder(selected: readonly OrderRow[], list: readonly OrderRow[]): OrderRow[] {
  const place = (r: OrderRow) => {
    const at = positionIn(list, r)
    return at < 0 ? list.length : at
  }
  return [...selected].sort((a, b) => place(a) - place(b))
}

/** Why the selection cannot be grouped, or null when it can. */
export function groupRefusal(selected: readonly OrderRow[], list: readonly OrderRow[]): string | null {
  if (!selected.every(isWaiting)) return GROUP_MESSAGES.notWaiting
  const positions = selected.map((r) => positionIn(list, r)).sort((a, b) => a - b)
  const adjacent =
    positions.length >= 2 &&
    positions[0] >= 0 &&
    positions.every((p, i) => i === 0 || p === positions[i - 1] + 1)
  if (!adjacent) return GROUP_MESSAGES.notAdjacent
  const ordered = positions.map((p) => list[p])
  const first = ordered[0]
  if (ordered.some((r) => r.orderType !== first.orderType)) return GROUP_MESSAGES.typeDiffers
  const differing = SAME_FIELDS.filter(([field]) =>
    ordered.some((r) => (r[field] ?? '') !== (first[field] ?? '')),
  ).map(([, name]) => name)
  if (differing.length)
    return `所选分组项目【${differing.join('】、【')}】不一致，无法进行分组，请检查修改后重试！`
  return null
}

/** The ids the group call takes: numbers, missing or non-numeric ones dropped. */
export function groupIdsOf(rows: readonly OrderRow[]): number[] {
  return rows
    .map((r) => (r.id === undefined || r.id === null || r.id === '' ? NaN : Number(r.id)))
    .filter((id) => Number.isFinite(id))
}

export type UngroupPlan = { refusal: string } | { orderIds: (number | string)[] }

/**
 * The ungroup calls of a selection: one per distinct group, with the id of its selected row that
 * comes first in the list, in the list's order. A
 * group with any listed row past 待提交 cannot be undone, whichever of its rows is selected.
 */
export function ungroupPlan(selected: readonly OrderRow[], list: readonly OrderRow[]): UngroupPlan {
  const firstOfGroup = new Map<string, OrderRow>()
  for (const row of inListOrder(selected, list)) {
    const key = groupKeyOf(row)
    if (key !== '' && !firstOfGroup.has(key)) firstOfGroup.set(key, row)
  }
  if (!firstOfGroup.size) return { refusal: GROUP_MESSAGES.noneToUngroup }
  const submitted = list.some((r) => firstOfGroup.has(groupKeyOf(r)) && !isWaiting(r))
  if (submitted) return { refusal: GROUP_MESSAGES.submittedGroup }
  return {
    orderIds: [...firstOfGroup.values()]
      .map((r) => r.id)
      .filter((id): id is number | string => id !== undefined && id !== null && id !== ''),
  }
}

export interface GroupingHost {
  rows: () => readonly OrderRow[]
  selected: () => readonly OrderRow[]
  /** the panel's message dialog "医嘱分组" */
  tell: (message: string) => void
  clearSelection: () => void
  reload: () => unknown
}

export function useOrderGrouping(host: GroupingHost) {
  async function group() {
    const selected = host.selected()
    const refusal = groupRefusal(selected, host.rows())
    if (refusal) return host.tell(refusal)
    try {
      const res = await groupOrders(groupIdsOf(inListOrder(selected, host.rows())))
      if (!succeeded(res)) return host.tell(res?.message || '分组失败')
      host.clearSelection()
      ElMessage.success('分组成功！')
      await host.reload()
    } catch (err) {
      logRequestError('分组失败', err)
      host.tell('分组失败，请稍后重试')
    }
  }

  async function ungroup() {
    const plan = ungroupPlan(host.selected(), host.rows())
    if ('refusal' in plan) return host.tell(plan.refusal)
    try {
      for (const id of plan.orderIds) {
        const res = await ungroupOrder(id)
        if (!succeeded(res)) return host.tell(res?.message || '撤组失败')
      }
      host.clearSelection()
      ElMessage.success('撤组成功')
      await host.reload()
    } catch (err) {
      logRequestError('撤组失败', err)
      host.tell('撤组失败，请稍后重试')
    }
  }

  /** The group button: ungroups when a selected row has a group, else groups. */
  function handleGroupOrUngroup() {
    return groupButtonText(host.selected()) === '撤组' ? ungroup() : group()
  }

  return { group, ungroup, handleGroupOrUngroup }
}
