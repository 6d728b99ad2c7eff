import type { RouteRecordRaw } from 'vue-router'
import { group, notBuilt, page } from '@/shell/router/record'

export const frontDeskRoutes: RouteRecordRaw[] = [
  group('/register-m', 'registerManagement', '/register-m/register', [
    page('register', 'register', notBuilt),
    page('patient', 'patient', notBuilt),
    page('recharge-record', 'rechargeRecord', notBuilt),
  ]),
  group('/charge-m', 'chargeManagement', '/charge-m/charge', [
    page('charge', 'charge', notBuilt),
    page('charge-query', 'chargeQuery', notBuilt),
    page('charge-settle', 'chargeSettle', notBuilt),
  ]),
]
