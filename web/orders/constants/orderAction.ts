// The five acts of the order action dialog and what each one reads: title, tip, labels, buttons,
// the message of an empty choice and whose staff list it offers.

export type OrderActionType = 'submit' | 'stop' | 'process' | 'check' | 'reject'

export interface OrderActionConfig {
  title: string
  tip: string
  timeLabel: string
  staffPlaceholder: string
  primaryText: string
  /** the button acting on every listed order; none for processing */
  allText?: string
  emptyMessage: string
  /** the job the staff list is kept to */
  staffJob: '医生' | '护士'
  /** the time picker and staff select stay locked until their box is ticked */
  lockedUntilTicked: boolean
}

export const ORDER_ACTION_CONFIG: Readonly<Record<OrderActionType, OrderActionConfig>> = {
  submit: {
    title: '提交医嘱',
    tip: '提示：勾选后可以修改医嘱开始时间和重新选择提交医生。',
    timeLabel: '提交时间',
    staffPlaceholder: '请选择提交医生',
    primaryText: '提交',
    allText: '全部提交',
    emptyMessage: '没有待提交的医嘱',
    staffJob: '医生',
    lockedUntilTicked: true,
  },
  stop: {
    title: '停止医嘱',
    tip: '提示：勾选后可以修改医嘱停止时间和重新选择停止医生。',
    timeLabel: '停止时间',
    staffPlaceholder: '请选择停止确认医生',
    primaryText: '停止',
    allText: '全部停止',
    emptyMessage: '没有需要停止的医嘱',
    staffJob: '医生',
    lockedUntilTicked: true,
  },
  process: {
    title: '处理医嘱',
    tip: '提示：处理时间按实际操作自动生成，不可修改。当天及次日执行取当前时间，以往日期执行取该日期加当前时刻。',
    timeLabel: '处理时间',
    staffPlaceholder: '请选择处理护士',
    primaryText: '处理',
    emptyMessage: '请选择待处理的医嘱',
    staffJob: '护士',
    lockedUntilTicked: false,
  },
  check: {
    title: '核对医嘱',
    tip: '提示：核对时间默认为当前时间，不可更改，可选择核对护士。',
    timeLabel: '核对时间',
    staffPlaceholder: '请选择核对医生',
    primaryText: '核对',
    allText: '全部核对',
    emptyMessage: '没有需要核对的医嘱',
    staffJob: '医生',
    lockedUntilTicked: false,
  },
  reject: {
    title: '驳回医嘱',
    tip: '提示：勾选后可以修改医嘱驳回时间和重新选择驳回医生。',
    timeLabel: '驳回时间',
    staffPlaceholder: '请选择驳回医生',
    primaryText: '驳回',
    allText: '全部驳回',
    emptyMessage: '没有需要驳回的医嘱',
    staffJob: '医生',
    lockedUntilTicked: true,
  },
}

export const REJECT_REASON_PLACEHOLDER = '请输入驳回原因'
export const REJECT_REASON_MAX_LENGTH = 200
