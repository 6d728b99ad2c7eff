// The three-level class cascade shared by the type chooser and the record editor: type, finance
// class, project class. Options of a level are the children of the chosen node one level up.
import type { ProjectClassNode } from '@/pharmacy/types'
import { looseEqual } from '@/pharmacy/utils/unitModel'

/** Children of the node whose value equals `value` (loosely); [] when none does. */
export function childrenOf(
  nodes: readonly ProjectClassNode[] | undefined,
  value: unknown,
): ProjectClassNode[] {
  return nodes?.find((node) => looseEqual(node.value, value))?.children ?? []
}

/** Every level-2 node (finance class) of the tree, in tree order. */
export const allFinanceClasses = (tree: readonly ProjectClassNode[]): ProjectClassNode[] =>
  tree.flatMap((node) => node.children ?? [])

export interface ClassChoice {
  type?: unknown
  financeType?: unknown
  projectType?: unknown
}

/** Choosing at one level clears every lower one. */
export function clearBelow(form: ClassChoice, level: 'type' | 'financeType'): void {
  if (level === 'type') form.financeType = ''
  form.projectType = ''
}
