// What a successful login writes into the session, whichever way the user logged in.
import { getSessionItem, removeWorkingKeys, SessionKey, setSessionItem } from './sessionKeys'
import type { LoginUser, MerchantStore } from '@/shell/types'
import { useAppStore } from '@/shell/store/app'
import { answered, succeeded } from '@/shell/utils/feedback'
import { getMenuButtons, getMenuList } from '../api/auth'

/**
 * Writes the login's keys. A login by another user than the one the session last held first drops
 * that user's working values (institution, menus, insurance area, settings, drafts), so nothing of
 * the earlier user's institution is carried over. With one institution it is stored at once; with
 * several it is removed until the user has chosen one.
 */
export function applyLogin(user: LoginUser): MerchantStore[] {
  const previous = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  if (previous && typeof previous === 'object' && String(previous.userId) !== String(user.userId)) {
    removeWorkingKeys()
  }
  const stores = Array.isArray(user.storeList) ? user.storeList : []
  setSessionItem(SessionKey.ACCESS_TOKEN, user.token)
  setSessionItem(SessionKey.PWD_RESET_TIME, user.pwdResetTime ?? null)
  setSessionItem(SessionKey.USER_INFO, user)
  setSessionItem(SessionKey.MERCHANT_SHOP_LIST, stores)
  if (stores.length === 1) setSessionItem(SessionKey.MERCHANT_SHOPS, stores[0])
  else sessionStorage.removeItem(SessionKey.MERCHANT_SHOPS)
  return stores
}

export function chooseStore(store: MerchantStore): void {
  setSessionItem(SessionKey.MERCHANT_SHOPS, store)
}

/**
 * The login's menus: the menu tree (and the first node as the current menu) and the button codes go
 * into the store, which keeps them in the session. Resolves true once the tree is stored; a refused
 * tree shows its message. The button codes follow on their own, and a refusal leaves them as they were.
 */
export function loadLoginMenus(): Promise<boolean> {
  const app = useAppStore()
  const tree = getMenuList().then((res) => {
    if (!answered(res)) return false
    const nodes = Array.isArray(res.result) ? res.result : []
    app.setSysMenu(nodes)
    app.setCurrMenu(nodes[0] ?? {})
    return true
  })
  void getMenuButtons().then((res) => {
    if (succeeded(res)) app.setBtnMenu(Array.isArray(res.result) ? res.result : [])
  })
  return tree
}
