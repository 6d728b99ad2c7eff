// The nurse level's style and the fee line of the ward frame's header.
import { formatAmount } from '@/shell/utils/money'

/** The style class of a nurse level text; none for "-" and for any other text (grey). */
export function nurseLevelClass(level: string): string {
  if (level.includes('特级')) return 'level-special'
  if (level.includes('一级')) return 'level-1'
  if (level.includes('二级')) return 'level-2'
  if (level.includes('三级')) return 'level-3'
  return ''
}

export interface FeeItem {
  key: string
  label: string
  value: string
  color?: string
}

const FEES = [
  { key: 'estimatedFee', label: '预估' },
  { key: 'usedFee', label: '已用' },
  { key: 'todayFee', label: '今日' },
  { key: 'prepayFee', label: '预交' },
  { key: 'balanceFee', label: '余额' },
] as const

/**
 * The five figures of the stay's account, from the detail's feeInfo. A detail without feeInfo shows
 * "-" for each: the figures are the patient's money, and none may be shown that the server did not send.
 */
export function feeLine(feeInfo: unknown): FeeItem[] {
  const info = feeInfo && typeof feeInfo === 'object' ? (feeInfo as Record<string, unknown>) : null
  return FEES.map(({ key, label }) => {
    const item: FeeItem = { key, label, value: info ? formatAmount(info[key], 2, '-') : '-' }
    if (key === 'balanceFee' && info && typeof info.balanceColor === 'string' && info.balanceColor) {
      item.color = info.balanceColor
    }
    return item
  })
}
