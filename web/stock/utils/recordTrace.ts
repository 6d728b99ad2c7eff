// Which lines of a stock record offer their trace codes, and how the code list is asked for.
import { WesternMedicineTypes } from '@/pharmacy/types'
import { PURCHASE_STOCK_IN_TYPE } from '@/stock/constants/codes'
import type { StockInLine, StockOutLine } from '@/stock/types'
import type { Id } from '@/shell/types'

/** The query of a stock-in line's code list: by the purchase order line or by the source record. */
export type TraceQuery = { purchaseOrderDetailsId: Id } | { stockInSourceId: Id }

/**
 * The code query of a stock-in line, or null for "无追溯码". Every line of a purchase stock-in has
 * codes to ask for (they sit with the purchase order line even when the stock-in line lists none);
 * a line of any other stock-in only when it carries codes itself.
 */
export function stockInTrace(docType: unknown, line: StockInLine): TraceQuery | null {
  const sourceId = line.sourceId ?? ''
  if (Number(docType) === PURCHASE_STOCK_IN_TYPE) return { purchaseOrderDetailsId: sourceId }
  if (Array.isArray(line.traceCodeList) && line.traceCodeList.length) return { stockInSourceId: sourceId }
  return null
}

/** Whether a stock-out line can have trace codes: western and Chinese patent medicines only. */
export const stockOutHasTrace = (line: StockOutLine): boolean =>
  (WesternMedicineTypes as readonly string[]).includes(String(line.projectType ?? ''))
