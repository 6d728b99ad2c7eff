import { getSessionItem, SessionKey } from '@/shell/session'
import type { MerchantStore } from '@/shell/types'

/** The institutions of the login, as the store editors offer them for 所属机构. */
export function loginInstitutions(): MerchantStore[] {
  const list = getSessionItem<MerchantStore[]>(SessionKey.MERCHANT_SHOP_LIST)
  return Array.isArray(list) ? list.filter((s) => s && typeof s === 'object') : []
}
