// The login's user as the open screens see it. USER_INFO in the session is the record; this
// module makes its changes visible at once to whatever shows the user (the footer, the user
// centre), which otherwise read it only when they were created.
import { computed, ref, type ComputedRef } from 'vue'
import { getSessionItem, setSessionItem, SessionKey } from '@/shell/session'
import type { LoginUser } from '@/shell/types'

const revision = ref(0)

/** USER_INFO as stored now, or null when there is none (or it is not an object). */
export function readLoginUser(): LoginUser | null {
  const user = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  return user && typeof user === 'object' ? user : null
}

/** Writes USER_INFO and tells every reader of `useLoginUser`. */
export function saveLoginUser(user: LoginUser): void {
  setSessionItem(SessionKey.USER_INFO, user)
  revision.value++
}

/** A view of USER_INFO that follows `saveLoginUser`. */
export function useLoginUser(): ComputedRef<LoginUser | null> {
  return computed(() => {
    void revision.value
    return readLoginUser()
  })
}

/**
 * After the server took a new name: it keeps it as the real name and as the staff record's
 * userName, so the session gets the same two fields and shows what the next login would.
 */
export function renameLoginUser(name: string): void {
  const user = readLoginUser()
  if (!user) return
  saveLoginUser({ ...user, realName: name, userInfo: { ...(user.userInfo ?? {}), userName: name } })
}
