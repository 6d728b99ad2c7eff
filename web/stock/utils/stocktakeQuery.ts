// The stocktaking list's query: the filters as sent, the date ranges as whole days from their first to
// their last second; the ranges themselves are not sent.

export interface StocktakeFilters {
  takeStockCode: string
  createdBy: string
  auditUser: string
  status: number | ''
  pharmacyWarehouseId: string | number
  auditRange: [string, string] | null
  createdRange: [string, string] | null
}

export function stocktakeQuery(
  filters: StocktakeFilters,
  pharmacyWarehouseType: 1 | 2,
  pageNum: number,
  pageSize: number,
): Record<string, unknown> {
  const { auditRange, createdRange, ...rest } = filters
  return {
    ...rest,
    pharmacyWarehouseType,
    auditStart: auditRange?.[0] ? `${auditRange[0]} 00:00:00` : '',
    auditEnd: auditRange?.[1] ? `${auditRange[1]} 23:59:59` : '',
    startTime: createdRange?.[0] ? `${createdRange[0]} 00:00:00` : '',
    endTime: createdRange?.[1] ? `${createdRange[1]} 23:59:59` : '',
    pageNum,
    pageSize,
  }
}
