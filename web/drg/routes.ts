import type { RouteRecordRaw } from 'vue-router'
import { group, notBuilt, page } from '@/shell/router/record'

export const drgRoutes: RouteRecordRaw[] = [
  group('/drg', 'DRG', '/drg/grouping', [
    page('grouping', 'grouping', notBuilt),
    page('analysis/disease-group', 'diseaseGroupAnalysis', notBuilt),
  ]),
]
