// Where a booked stocktake line leads: its 盘盈入库 opens the stock-in records, its 盘亏出库 the
// stock-out records, of the same store kind, filtered by the document's number.

export interface BookedLine {
  linkType?: string | number | null
  linkTypeName?: string
  linkCode?: string
  type?: string
  [field: string]: unknown
}

/**
 * Whether a line is a profit (true), a loss (false) or neither (null): the pharmacy page tells them by
 * linkType "1" and "2", the warehouse page by type "盘盈入库" and "盘亏出库".
 */
export function isProfit(line: BookedLine, kind: 'pharmacy' | 'warehouse'): boolean | null {
  if (kind === 'pharmacy') {
    const t = String(line.linkType ?? '')
    return t === '1' ? true : t === '2' ? false : null
  }
  return line.type === '盘盈入库' ? true : line.type === '盘亏出库' ? false : null
}

/** The route of the line's document record page; null for a line that booked nothing. */
export function linkTarget(
  line: BookedLine,
  kind: 'pharmacy' | 'warehouse',
): { name: string; query: { orderNo: string } } | null {
  const profit = isProfit(line, kind)
  if (profit === null || !line.linkCode) return null
  const names =
    kind === 'pharmacy'
      ? ['warehousingRecord', 'outBoundRecord']
      : ['drugStorageWarehousingRecord', 'drugStorageOutBoundRecord']
  return { name: profit ? names[0] : names[1], query: { orderNo: line.linkCode } }
}
