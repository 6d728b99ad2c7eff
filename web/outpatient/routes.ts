import type { RouteRecordRaw } from 'vue-router'
import { group, notBuilt, page } from '@/shell/router/record'

export const outpatientRoutes: RouteRecordRaw[] = [
  group('/outpatient-m', 'outpatientManagement', '/outpatient-m/outpatient', [
    page('outpatient', 'outpatient', notBuilt),
  ]),
]
