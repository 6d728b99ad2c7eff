import type { RouteRecordRaw } from 'vue-router'
import { group, page } from '@/shell/router/record'

export const outpatientRoutes: RouteRecordRaw[] = [
  group('/outpatient-m', 'outpatientManagement', '/outpatient-m/outpatient', [
    page('outpatient', 'outpatient', () => import('@/outpatient/pages/OutpatientPage.vue')),
  ]),
]
