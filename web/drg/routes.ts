import type { RouteRecordRaw } from 'vue-router'
import { group, page } from '@/shell/router/record'

export const drgRoutes: RouteRecordRaw[] = [
  group('/drg', 'DRG', '/drg/grouping', [
    page('grouping', 'grouping', () => import('@/drg/pages/GroupingPage.vue')),
    page(
      'analysis/disease-group',
      'diseaseGroupAnalysis',
      () => import('@/drg/pages/DiseaseGroupAnalysis.vue'),
    ),
  ]),
]
