import type { RouteRecordRaw } from 'vue-router'
import { group, page, RouteSource } from '@/shell/router/record'

const settlement = { source: RouteSource.SETTLEMENT }

export const inpatientRoutes: RouteRecordRaw[] = [
  group('/inpatient-m', 'inpatientManagement', '/inpatient-m/ward-beds', [
    page('ward-beds', 'wardBeds', () => import('@/inpatient/pages/WardBedsPage.vue')),
    page('admission', 'admission', () => import('@/inpatient/pages/AdmissionPage.vue')),
    page(
      'settlement',
      'inpatientSettlement',
      () => import('@/inpatient/pages/InpatientSettlementPage.vue'),
      settlement,
    ),
    page(
      'discharge-query',
      'dischargeQuery',
      () => import('@/inpatient/pages/DischargeQueryPage.vue'),
      settlement,
    ),
  ]),
]
