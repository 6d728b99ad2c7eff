import type { RouteRecordRaw } from 'vue-router'

// The area has no menu group of its own: its screens are panels of the ward stations' pages.
export const recordsRoutes: RouteRecordRaw[] = []
