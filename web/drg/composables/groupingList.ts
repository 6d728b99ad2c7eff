import type { RowAction } from '@/shell/components/RecordListFrame.vue'
import type { DrgCase } from '@/drg/types'

export type GroupingAction = 'group' | 'submit' | 'withdraw' | 'detail' | 'edit' | 'results'

const action = (key: GroupingAction, label: string): RowAction<GroupingAction> => ({
  key,
  label,
  class: `grouping__${key}`,
})

/**
 * A row's actions by its state: 提交 once grouped and not submitted, 撤销 once submitted and not
 * audited. Neither sends anything: submitting to the insurance is not offered yet.
 */
export function groupingActions(row: DrgCase): RowAction<GroupingAction>[] {
  const out = [action('group', '分组')]
  if (row.groupStatus !== '0' && row.groupStatus !== undefined && row.submitStatus !== '1')
    out.push(action('submit', '提交'))
  if (row.submitStatus === '1' && row.auditStatus === '0') out.push(action('withdraw', '撤销'))
  out.push(action('detail', '详情'), action('edit', '编辑'), action('results', '查询结果'))
  return out
}
