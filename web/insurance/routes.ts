import type { RouteRecordRaw } from 'vue-router'
import { group, page, section } from '@/shell/router/record'

export const insuranceRoutes: RouteRecordRaw[] = [
  group('/chs', 'CHS', '/chs/reconciliation', [
    // No redirect: the menu never opens this section by itself.
    section('outpatient', 'chsOutpatient', undefined, [
      page('settlement', 'chsSettlement', () => import('@/insurance/pages/ChsSettlementPage.vue')),
    ]),
    page('in-hospital', 'chsInHospital', () => import('@/insurance/pages/ChsInHospitalPage.vue')),
    page('reconciliation', 'reconciliation', () => import('@/insurance/pages/ReconciliationPage.vue')),
    page('monthly-declare', 'monthlyDeclare', () => import('@/insurance/pages/MonthlyDeclarePage.vue')),
  ]),
]
