// Which actions a transfer order's list row offers, by its state and the current institution; the
// server decides the same from the caller's institution and refuses anything else.
import type { TransferOrder } from '@/stock/types'
import type { Id } from '@/shell/types'

export type TransferAction = 'detail' | 'edit' | 'stockOut' | 'stockIn' | 'revoke' | 'delete'

export const transferActionLabels: Record<TransferAction, string> = {
  detail: ' 详情 ',
  edit: ' 修改 ',
  stockOut: ' 确认出库 ',
  stockIn: ' 确认入库 ',
  revoke: ' 撤销 ',
  delete: ' 删除 ',
}

/** TransferStatus labels, for the status filter. */
export const transferStatusOptions = [
  { value: 0, label: '待提交' },
  { value: 1, label: '待确认' },
  { value: 2, label: '待入库' },
  { value: 3, label: '已完成' },
  { value: 4, label: '已驳回' },
  { value: 5, label: '已撤销' },
]

export const transferModeOptions = [
  { value: 1, label: '调拨入库' },
  { value: 2, label: '调拨出库' },
]

const same = (a: Id | null | undefined, b: Id | null | undefined): boolean =>
  a !== undefined && a !== null && a !== '' && String(a) === String(b)

/** The row's actions in their order, for the institution `current` (the session's MERCHANT_SHOPS id). */
export function transferActions(row: TransferOrder, current: Id | null | undefined): TransferAction[] {
  const status = Number(row.status)
  const applicant = same(row.applyMerchantStoreId, current)
  const out: TransferAction[] = ['detail']
  const editable = status === 0 || status === 4 || status === 5
  if (editable && applicant) out.push('edit')
  if (status === 1 && same(row.transferOutStoreId, current)) out.push('stockOut')
  if (status === 2 && same(row.transferInStoreId, current)) out.push('stockIn')
  if ((status === 1 || status === 2) && applicant) out.push('revoke')
  if (editable && applicant) out.push('delete')
  return out
}

/** States drawn in red in the list: those waiting for someone. */
export const waitingState = (row: TransferOrder): boolean => [1, 2].includes(Number(row.status))

/** The confirmation dialog's title: by mode and the receiving kind, then the order number. */
export function confirmTitle(row: TransferOrder): string {
  const receivingPharmacy = Number(row.pharmacyWarehouseType) !== 2
  const head =
    Number(row.transferMode) === 2
      ? receivingPharmacy
        ? '调出药房：'
        : '调出仓库：'
      : receivingPharmacy
        ? '调入药房：'
        : '调入仓库：'
  return head + (row.transferCode ?? '')
}
