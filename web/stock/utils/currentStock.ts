// The current-stock pages' choices: the class options of their filters, the pharmacy a user starts
// on, and the cost shown beside the filters.
import type { Pharmacy, ProjectClassNode } from '@/pharmacy/types'
import { compare, formatAmount, parseDecimal } from '@/shell/utils/money'

export interface ClassOption {
  label: string
  value: string | number
}

const option = (node: ProjectClassNode): ClassOption => ({ label: node.dictName, value: node.value })

/** The pharmacy page's classes: every leaf of the tree, a node with children replaced by its leaves, depth first. */
export function classLeaves(nodes: readonly ProjectClassNode[] | null | undefined): ClassOption[] {
  const out: ClassOption[] = []
  const walk = (list: readonly ProjectClassNode[]) => {
    for (const node of list) {
      if (node.children?.length) walk(node.children)
      else out.push(option(node))
    }
  }
  walk(nodes ?? [])
  return out
}

/** The warehouse page's classes: the level-2 nodes of every type but the one of typeCode SPS. */
export const warehouseClasses = (nodes: readonly ProjectClassNode[] | null | undefined): ClassOption[] =>
  (nodes ?? []).filter((t) => t.typeCode !== 'SPS').flatMap((t) => (t.children ?? []).map(option))

/**
 * The pharmacy the page starts on: the user's default western pharmacy when set, else the first
 * western one (category 1), else the first named 西药, else none.
 */
export function defaultPharmacyId(
  pharmacies: readonly Pharmacy[],
  settingId: unknown,
): string | number | undefined {
  if (typeof settingId === 'number' || (typeof settingId === 'string' && settingId !== '')) return settingId
  const western =
    pharmacies.find((p) => String(p.category) === '1') ??
    pharmacies.find((p) => (p.pharmacyName ?? '').includes('西药'))
  return western?.id
}

/** 成本金额: the total with two decimals when above 0, else 0. */
export function costText(totalPrice: unknown): string {
  const d = parseDecimal(totalPrice)
  return d && compare(d, 0) > 0 ? formatAmount(totalPrice, 2) : '0'
}
