import type { RouteRecordRaw } from 'vue-router'
import { group, notBuilt, page, section } from '@/shell/router/record'

export const insuranceRoutes: RouteRecordRaw[] = [
  group('/chs', 'CHS', '/chs/reconciliation', [
    // No redirect: the menu never opens this section by itself.
    section('outpatient', 'chsOutpatient', undefined, [page('settlement', 'chsSettlement', notBuilt)]),
    page('in-hospital', 'chsInHospital', notBuilt),
    page('reconciliation', 'reconciliation', notBuilt),
    page('monthly-declare', 'monthlyDeclare', notBuilt),
  ]),
]
