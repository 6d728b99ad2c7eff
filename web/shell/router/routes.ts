import type { RouteRecordRaw } from 'vue-router'
import { adminRoutes } from '@/admin/routes'
import { drgRoutes } from '@/drg/routes'
import { frontDeskRoutes } from '@/front-desk/routes'
import { inpatientRoutes } from '@/inpatient/routes'
import { insuranceRoutes } from '@/insurance/routes'
import { ordersRoutes } from '@/orders/routes'
import { outpatientRoutes } from '@/outpatient/routes'
import { pharmacyRoutes } from '@/pharmacy/routes'
import { recordsRoutes } from '@/records/routes'
import { stockRoutes } from '@/stock/routes'
import { wardRoutes } from '@/ward/routes'
import { fallback, group, page } from '@/shell/router/record'

export { RouteSource } from '@/shell/router/record'
export type { RouteSourceValue } from '@/shell/router/record'

/** The shell's own routes: login, the home page and the user centre. */
const shellRoutes: RouteRecordRaw[] = [
  page('/login', 'login', () => import('@/shell/pages/login/LoginPage.vue')),
  group('/', 'home', '/home', [page('home', 'Home', () => import('@/shell/pages/home/HomePage.vue'))]),
  group('/user', 'User', '/user/info', [
    page('info', 'UserInfo', () => import('@/shell/pages/user/UserInfo.vue')),
    page('setting', 'UserSetting', () => import('@/shell/pages/user/UserSetting.vue')),
  ]),
]

/** Every route: the shell's and each area's own table. */
export const routes: RouteRecordRaw[] = [
  ...shellRoutes,
  ...adminRoutes,
  ...frontDeskRoutes,
  ...outpatientRoutes,
  ...insuranceRoutes,
  ...pharmacyRoutes,
  ...stockRoutes,
  ...inpatientRoutes,
  ...wardRoutes,
  ...ordersRoutes,
  ...recordsRoutes,
  ...drgRoutes,
  fallback('Missing', 'NotFound', () => import('@/shell/pages/NotFound.vue')),
]
