import type { RouteRecordRaw } from 'vue-router'
import { group, page } from '@/shell/router/record'

export const frontDeskRoutes: RouteRecordRaw[] = [
  group('/register-m', 'registerManagement', '/register-m/register', [
    page('register', 'register', () => import('@/front-desk/pages/RegisterPage.vue')),
    page('patient', 'patient', () => import('@/front-desk/pages/PatientPage.vue')),
    page('recharge-record', 'rechargeRecord', () => import('@/front-desk/pages/RechargeRecordPage.vue')),
  ]),
  group('/charge-m', 'chargeManagement', '/charge-m/charge', [
    page('charge', 'charge', () => import('@/front-desk/pages/ChargePage.vue')),
    page('charge-query', 'chargeQuery', () => import('@/front-desk/pages/ChargeQueryPage.vue')),
    page('charge-settle', 'chargeSettle', () => import('@/front-desk/pages/ChargeSettlePage.vue')),
  ]),
]
