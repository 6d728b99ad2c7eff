// What the purchase order editors check before a save or a submit, in order, and the body they send.
// The first failing check wins and nothing is sent; the form's own rules run between the number check
// and the line checks. The server checks again and recomputes every amount: the body carries only
// the fields it reads.
import { toText } from '@/shell/utils/format'

import type { PurchaseOrder } from '@/stock/types'
import type { Id } from '@/shell/types'
import type { EditorLine } from '@/stock/utils/purchaseEditorLines'

export interface SaveProblem {
  level: 'warning' | 'error'
  message: string
}

const isBlank = (v: unknown): boolean => v === null || v === undefined || String(v).trim() === ''

/** Step 1: an order is saved under the number the server issued. */
export const numberProblem = (purchaseOrderCode: unknown): SaveProblem | null =>
  isBlank(purchaseOrderCode) ? { level: 'warning', message: '请先获取采购单编号' } : null

export interface LineCheckOptions {
  kind: 'pharmacy' | 'warehouse'
  /** pharmacy: the receiving store keeps Chinese medicine, so every line names its maker */
  chineseStore?: boolean
}

/**
 * The line checks after the form's rules. Pharmacy: the drugs without spec (their record must be
 * maintained first), then line by line 厂家 (Chinese-medicine store only), 采购单位, 采购数量, 采购单价.
 * Warehouse: line by line the drug itself (a line without projectId would be booked under a row id),
 * 厂家 on Chinese-medicine lines, 采购单位, 采购数量, 采购单价.
 */
export function lineProblem(lines: EditorLine[], options: LineCheckOptions): SaveProblem | null {
  const pharmacy = options.kind === 'pharmacy'
  if (pharmacy) {
    const unspecified = lines.filter((l) => isBlank(l.spec))
    if (unspecified.length) {
      const names = unspecified.map((l) => toText(l.projectName) || toText(l.productName)).join('、')
      return { level: 'error', message: `以下药材尚未维护规格，请先点击「维护」补全档案：${names}` }
    }
  }
  for (const [i, line] of lines.entries()) {
    const missing = (field: string): SaveProblem => ({
      level: 'error',
      message: `第${i + 1}行，${field}不能为空`,
    })
    if (!pharmacy && isBlank(line.projectId)) return missing('药品')
    const namesMaker = pharmacy ? Boolean(options.chineseStore) : toText(line.isChineseMedicine) === '1'
    if (namesMaker && isBlank(line.enterprise)) return missing('厂家')
    if (isBlank(line.purchaseUnit)) return missing('采购单位')
    if (isBlank(line.num)) return missing('采购数量')
    if (isBlank(line.purchasePrice)) return missing('采购单价')
  }
  return null
}

export interface HeaderForm {
  merchantStoreId?: Id | null
  buyer?: string
  pharmacyWarehouseId?: Id | null
  supplierId?: Id | null
  remark?: string
}

/** A date the server stores by day: its first ten characters at midnight; nothing for no date. */
const dayTime = (value: unknown): string | undefined => {
  const day = toText(value).trim().slice(0, 10)
  return day ? `${day} 00:00:00` : undefined
}

// Fields without a value are left out of the body (the server reads an absent field as not given).
const withoutEmpty = (o: Record<string, unknown>): Record<string, unknown> =>
  Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined && v !== null))

/** The pharmacy editor's body: the header, the number, the id when changing, and the lines. */
export function pharmacyBody(
  form: HeaderForm,
  code: string,
  lines: EditorLine[],
  id?: Id | null,
): PurchaseOrder {
  return withoutEmpty({
    merchantStoreId: form.merchantStoreId,
    buyer: form.buyer,
    pharmacyWarehouseId: form.pharmacyWarehouseId,
    supplierId: form.supplierId,
    remark: form.remark,
    id: id ?? undefined,
    purchaseOrderCode: code,
    pharmacyWarehouseType: 1,
    productList: lines.map((l) =>
      withoutEmpty({
        projectId: l.projectId,
        enterprise: l.enterprise,
        purchaseUnit: l.purchaseUnit,
        num: l.num,
        purchasePrice: l.purchasePrice,
        retailPrice: l.retailPrice,
        batchNo: l.batchNo,
        startTime: dayTime(l.startTime),
        endTime: dayTime(l.validEndDate),
        remark: l.remark,
        billCode: l.billCode,
      }),
    ),
  })
}

/**
 * The warehouse editor's body: the form, the number, store kind 2 and the lines. A loaded line keeps
 * the batch and dates it was stored with (the twin shows no column for them, and the server rewrites
 * every line of a changed order from the body).
 */
export function warehouseBody(
  form: HeaderForm & { id?: Id | null },
  code: string,
  lines: EditorLine[],
): PurchaseOrder {
  return withoutEmpty({
    id: form.id ?? undefined,
    supplierId: form.supplierId,
    buyer: form.buyer,
    pharmacyWarehouseId: form.pharmacyWarehouseId,
    remark: form.remark,
    purchaseOrderCode: code,
    pharmacyWarehouseType: 2,
    productList: lines.map((l) =>
      withoutEmpty({
        projectId: l.projectId,
        enterprise: l.enterprise,
        purchaseUnit: l.purchaseUnit,
        num: l.num,
        purchasePrice: l.purchasePrice,
        remark: l.remark,
        batchNo: l.batchNo || undefined,
        startTime: dayTime(l.startTime),
        endTime: dayTime(l.validEndDate),
      }),
    ),
  })
}
