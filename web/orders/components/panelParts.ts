// What the order panel's parts offer it: the operations each exposes.
import type { OrderRow } from '@/orders/types'

type Row = Record<string, unknown>

export interface OrderTableApi {
  selectAll: () => void
  clearSelection: () => void
  toggleRowSelection: (row: OrderRow, on?: boolean) => void
  scrollToBottom: () => void
}

export interface OrderEntryApi {
  /** an editor holds rows not saved yet */
  holdsRows: boolean
  clear: () => void
  openModifyDrug: (order: Row, reason: string) => void
  openModifyService: (order: Row, reason: string) => void
}

export interface OrderRowDialogsApi {
  tell: (text: string) => void
  ask: (q: { title: string; text: string }) => Promise<boolean>
  openRecord: (row: OrderRow) => void
  openProcessTime: (row: OrderRow) => void
  openSkin: (row: OrderRow) => void
}
