// The reconciliation and monthly declaration screens have no data source yet: they show their
// layout with one empty row, and what their buttons would send goes to the console only.
import { confirmDelete } from '@/shell/utils/feedback'

export interface Choice {
  label: string
  value: number
}

export const RECONCILE_STATUS: Choice[] = [
  { label: '正常', value: 1 },
  { label: '中心多', value: 2 },
  { label: '不一致', value: 3 },
  { label: '未对账', value: 4 },
]

export const RECONCILE_COLUMNS = [
  '日期',
  '险种',
  '清算类别',
  '对账状态',
  '医疗费总额',
  '基金支付总额',
  '个人账户支付金额',
  '医保认可费用总额',
  '现金支付金额',
  '定点医药机构',
  '结算笔数',
  '结算经办机构',
]

/** The table of a prototype screen: one row with nothing in it, so the row buttons can be seen. */
export const emptyRows = (): Record<string, never>[] => [{}]

/** The prototype's delete: asked like a real one, and confirming changes nothing. */
export const askDelete = () =>
  confirmDelete({ message: '确认要删除这条数据吗，删除将无法恢复？', title: '温馨提示' })

/** The date range's two ends as the query would send them. */
export function rangeQuery(range: [string, string] | null | undefined) {
  return { startTime: range?.[0] ?? '', endTime: range?.[1] ?? '' }
}
