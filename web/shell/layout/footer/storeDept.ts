import { readLoginUser, saveLoginUser } from '@/shell/loginUser'

/**
 * The user's department at this institution, from userInfo.storeDeptMap: written into
 * USER_INFO only when it differs, so a second pick for the same institution writes nothing.
 */
export function pickStoreDepartment(storeId: unknown): boolean {
  if (storeId === undefined || storeId === null || storeId === '') return false
  const user = readLoginUser()
  if (!user?.userInfo) return false
  const map = user.userInfo.storeDeptMap
  if (!map || typeof map !== 'object') return false
  const dept = map[String(storeId)]
  if (dept === undefined || dept === user.userInfo.departmentName) return false
  user.userInfo.departmentName = dept
  saveLoginUser(user)
  return true
}
