import { getSessionItem, setSessionItem, SessionKey } from '@/shell/session'
import type { LoginUser } from '@/shell/types'

/**
 * The user's department at this institution, from userInfo.storeDeptMap: written into
 * USER_INFO only when it differs, so a second pick for the same institution writes nothing.
 */
export function pickStoreDepartment(storeId: unknown): boolean {
  if (storeId === undefined || storeId === null || storeId === '') return false
  const user = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  if (!user || typeof user !== 'object' || !user.userInfo) return false
  const map = user.userInfo.storeDeptMap
  if (!map || typeof map !== 'object') return false
  const dept = map[String(storeId)]
  if (dept === undefined || dept === user.userInfo.departmentName) return false
  user.userInfo.departmentName = dept
  setSessionItem(SessionKey.USER_INFO, user)
  return true
}
