// Per-window session storage (ends with the window, survives a reload) and the persistent storage of
// the web view's profile. Session values are JSON text; persistent values are raw text.

/** Keys the shell writes or reads in session storage. */
export const SessionKey = {
  ACCESS_TOKEN: 'ACCESS_TOKEN',
  USER_INFO: 'USER_INFO',
  PWD_RESET_TIME: 'PWD_RESET_TIME',
  UUID: 'UUID',
  MERCHANT_SHOP_LIST: 'MERCHANT_SHOP_LIST',
  MERCHANT_SHOPS: 'MERCHANT_SHOPS',
  HOSPITAL_SYS_MENU: 'HOSPITAL_SYS_MENU',
  HOSPITAL_BTN_MENU: 'HOSPITAL_BTN_MENU',
  currMenu: 'currMenu',
  MERCHANT_LOGO: 'MERCHANT_LOGO',
  /** Raw text "1" while the screen is locked, never JSON-encoded. */
  LOCK_SCREEN_LOCKED: 'LOCK_SCREEN_LOCKED',
  INSUPLC_ADMDVS: 'INSUPLC_ADMDVS',
  MERCHANT_STORE_ID: 'MERCHANT_STORE_ID',
  OUTPATIENT_SETTING: 'OUTPATIENT_SETTING',
  pharmacyDataOptions: 'pharmacyDataOptions',
} as const

/** Key of an unsaved stock-in acceptance of one purchase order. */
export const purchaseInboundDraftKey = (orderId: string | number) => `purchaseInboundDraft:${orderId}`

/** Keys of the persistent storage (raw text). */
export const LocalKey = {
  layout: 'layout',
  isDark: 'isDark',
  REMEMBER_LOGIN: 'REMEMBER_LOGIN',
  vital_signs_start_offset: 'vital_signs_start_offset',
} as const

export function setSessionItem(key: string, value: unknown): void {
  sessionStorage.setItem(key, JSON.stringify(value))
}

/**
 * The JSON-decoded value of a session key: null when the key is missing, false when its text is
 * not JSON. Callers treat null and false alike as nothing stored.
 */
export function getSessionItem<T = unknown>(key: string): T | null | false {
  const text = sessionStorage.getItem(key)
  if (text === null) return null
  try {
    return JSON.parse(text) as T
  } catch {
    return false
  }
}

/** Removes every session key at once: logout, password change, mobile change. */
export function clearSession(): void {
  sessionStorage.clear()
}

/** A session value that the caller expects to be an object; anything else reads as {}. */
export function getSessionObject<T extends object>(key: string): Partial<T> {
  const value = getSessionItem<T>(key)
  return value && typeof value === 'object' ? value : {}
}
