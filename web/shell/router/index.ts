import { createRouter, createWebHashHistory, type RouteLocationNormalized } from 'vue-router'
import { getSessionItem, SessionKey } from '@/shell/session'
import { routes } from '@/shell/router/routes'

export { RouteSource, routes } from '@/shell/router/routes'
export type { RouteSourceValue } from '@/shell/router/routes'

/**
 * The guard checks only that a login token is present: which screens a user can reach through
 * the interface is decided by the menu tree, not here.
 */
export function guard(to: RouteLocationNormalized): true | string {
  if (to.path === '/login') return true
  const token = getSessionItem<string>(SessionKey.ACCESS_TOKEN)
  return token ? true : '/login'
}

export function createAppRouter() {
  const r = createRouter({ history: createWebHashHistory(), routes })
  r.beforeEach(guard)
  return r
}

/** The one router of the page; the HTTP clients push "/login" through it when a login expired. */
export const router = createAppRouter()
export default router
