import type { RouteComponent, RouteMeta, RouteRecordRaw } from 'vue-router'

/** Which station a shared inpatient screen serves (route meta `source`). */
export const RouteSource = {
  SETTLEMENT: 'settlement',
  NURSE: 'nurse',
  DOCTOR: 'doctor',
} as const
export type RouteSourceValue = (typeof RouteSource)[keyof typeof RouteSource]

/** A page as a lazily loaded chunk: every page is its own, and none stays alive between visits. */
export type LazyPage = () => Promise<RouteComponent | { default: RouteComponent }>

// Screens that are not built yet share one placeholder; each screen's own change points its route at
// the real page. Menus navigate by path, so paths, names and redirects are a contract with the menu
// data of the business server.
export const notBuilt: LazyPage = () => import('@/shell/pages/NotBuilt.vue')
const layout: LazyPage = () => import('@/shell/layout/AppLayout.vue')

/** One page of an area. */
export function page(path: string, name: string, component: LazyPage, meta?: RouteMeta): RouteRecordRaw {
  return meta ? { path, name, component, meta } : { path, name, component }
}

/** A section inside a group: no page of its own, it opens its `redirect` (or nothing without one). */
export function section(
  path: string,
  name: string,
  redirect: string | undefined,
  children: RouteRecordRaw[],
): RouteRecordRaw {
  return redirect === undefined ? { path, name, children } : { path, name, redirect, children }
}

/** A top-level group of an area, rendered inside the shell's layout. */
export function group(
  path: string,
  name: string,
  redirect: string,
  children: RouteRecordRaw[],
): RouteRecordRaw {
  return { path, name, component: layout, redirect, children }
}

/**
 * The record of every address no other route claims (vue-router ranks it last whatever its place):
 * a page inside the layout, so an unknown address keeps the frame and a way back.
 */
export function fallback(frameName: string, name: string, component: LazyPage): RouteRecordRaw {
  return {
    path: '/:pathMatch(.*)*',
    name: frameName,
    component: layout,
    children: [{ path: '', name, component }],
  }
}
