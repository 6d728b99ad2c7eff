// The nursing-order dialog's rules: which option of each category is current (an order that is not
// stopped carries it), what a click on an option means, and what a confirm hands over.
import { OrderStatus } from '@/orders/utils/orderCodes'

export interface NursingCategory {
  label: string
  value: string | number
  field: string
  options: string[]
}

export interface CategoryState {
  current: string
  saved: string
}

type OrderLike = { orderName?: unknown; status?: unknown }

/** The saved option of a category: the name of an order not stopped that is one of its options. */
export function savedOption(category: NursingCategory, rows: readonly OrderLike[]): string {
  const hit = rows.find(
    (r) => Number(r.status) !== OrderStatus.STOPPED && category.options.includes(String(r.orderName ?? '')),
  )
  return hit ? String(hit.orderName) : ''
}

/**
 * The state of every category from the rows. A choice the user made and has not confirmed yet stays
 * when the rows change under the open dialog (the list reloads after a stop it asked for).
 */
export function nursingState(
  config: readonly NursingCategory[],
  rows: readonly OrderLike[],
  previous: Readonly<Record<string, CategoryState>> = {},
): Record<string, CategoryState> {
  const out: Record<string, CategoryState> = {}
  for (const c of config) {
    const saved = savedOption(c, rows)
    const before = previous[c.field]
    const pending = before && before.current !== before.saved ? before.current : undefined
    out[c.field] = { saved, current: pending ?? saved }
  }
  return out
}

export type OptionClick =
  | { kind: 'stop'; option: string }
  | { kind: 'ask'; saved: string; option: string }
  | { kind: 'choose'; option: string }

export function optionClick(state: CategoryState, option: string): OptionClick {
  if (option === state.current) return { kind: 'stop', option }
  if (state.current && state.current === state.saved) return { kind: 'ask', saved: state.saved, option }
  return { kind: 'choose', option }
}

export const replaceQuestion = (saved: string, option: string) =>
  `是否停止当前【${saved}】并新增一条【${option}】医嘱！`

/** field to new value, for the categories whose current option differs from the saved one. */
export function nursingChanges(state: Readonly<Record<string, CategoryState>>): {
  data: Record<string, string>
  changedFields: string[]
} {
  const changedFields = Object.keys(state).filter((f) => state[f].current !== state[f].saved)
  return { data: Object.fromEntries(changedFields.map((f) => [f, state[f].current])), changedFields }
}
