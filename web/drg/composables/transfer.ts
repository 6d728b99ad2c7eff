// The two-list transfer of the data update: items are cases, labelled by admission number.

export interface TransferItem {
  /** the admission number */
  label: string
  /** the name */
  value: string
  [field: string]: unknown
}

export const TRANSFER_PAGE_SIZE = 20

/** The items whose label holds the trimmed filter text. */
export function filterItems<T extends TransferItem>(items: T[], filter: string): T[] {
  const text = filter.trim()
  return text ? items.filter((i) => i.label.includes(text)) : items
}

/** One page (from 1) of the items. */
export function pageItems<T>(items: T[], page: number, size = TRANSFER_PAGE_SIZE): T[] {
  return items.slice((page - 1) * size, page * size)
}

/** The page to show after a move: a page past the end steps back one page (not below 1). */
export function pageAfterMove(page: number, count: number, size = TRANSFER_PAGE_SIZE): number {
  return page > 1 && (page - 1) * size >= count ? page - 1 : page
}

/** Moves the checked items of `from` to the front of `to`, removing them from `from` by label. */
export function moveItems<T extends TransferItem>(
  from: T[],
  to: T[],
  checked: Set<string>,
): { from: T[]; to: T[] } {
  const moving = from.filter((i) => checked.has(i.label))
  return { from: from.filter((i) => !checked.has(i.label)), to: [...moving, ...to] }
}
