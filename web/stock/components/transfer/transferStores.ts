// The stores of an institution that the transfer screens choose from: its pharmacies or its warehouses,
// each as {id, name}; the current institution from the session.
import { getPharmacyPage } from '@/pharmacy/api/pharmacy'
import { getWarehousePage } from '@/pharmacy/api/drugStorage'
import { answered } from '@/shell/utils/feedback'
import { toList } from '@/shell/utils/format'
import { getSessionItem, SessionKey } from '@/shell/session'
import type { MerchantStore, Id } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'

export type TransferKind = 'pharmacy' | 'warehouse'

export interface StoreOption {
  id: Id
  name: string
}

/** The pharmacies (kind 1) or warehouses (kind 2) of an institution; [] after a refusal (shown). */
export async function storesOf(institution: Id, kind: 1 | 2): Promise<StoreOption[]> {
  try {
    const params = { merchantStoreId: institution, pageNum: 1, pageSize: 1000 }
    const res = kind === 1 ? await getPharmacyPage(params) : await getWarehousePage(params)
    if (!answered(res)) return []
    return toList<Record<string, unknown>>(res.result?.list).map((r) => ({
      id: r.id as Id,
      name: String((kind === 1 ? r.pharmacyName : r.warehouseName) ?? ''),
    }))
  } catch (error) {
    logRequestError('[allot] stores', error)
    return []
  }
}

/** The session's current institution. */
export function currentInstitution(): MerchantStore | null {
  const s = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  return s || null
}

/** The session's institutions (MERCHANT_SHOP_LIST). */
export function institutionList(): MerchantStore[] {
  const list = getSessionItem<MerchantStore[]>(SessionKey.MERCHANT_SHOP_LIST)
  return Array.isArray(list) ? list : []
}
