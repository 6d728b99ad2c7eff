import type { RouteRecordRaw } from 'vue-router'
import { group, page, section } from '@/shell/router/record'

// The warehouse's menu group; its store settings, current stock and drug management are pages of
// the pharmacy area that the menu paths put here.
export const stockRoutes: RouteRecordRaw[] = [
  group('/storage-m', 'drugStorageManagement', '/storage-m/store', [
    page('store', 'storeManagement', () => import('@/pharmacy/pages/StoreManagementPage.vue')),
    section('warehousing', 'drugStorageWarehousing', '/storage-m/warehousing/purchase', [
      page('purchase', 'drugStoragePurchase', () => import('@/stock/pages/DrugStoragePurchasePage.vue')),
      page(
        'purchase-return',
        'drugStoragePurchaseReturn',
        () => import('@/stock/pages/DrugStoragePurchaseReturnPage.vue'),
      ),
      page(
        'record',
        'drugStorageWarehousingRecord',
        () => import('@/stock/pages/DrugStorageWarehousingRecordPage.vue'),
      ),
      page('opening', 'drugStorageOpening', () => import('@/stock/pages/DrugStorageOpeningPage.vue')),
    ]),
    section('outBound', 'drugStorageOutBound', '/storage-m/outBound/record', [
      page(
        'record',
        'drugStorageOutBoundRecord',
        () => import('@/stock/pages/DrugStorageOutBoundRecordPage.vue'),
      ),
    ]),
    section('inventory-m', 'drugStorageInventoryManagement', '/storage-m/inventory-m/current', [
      page(
        'current',
        'drugStorageCurrentInventory',
        () => import('@/stock/pages/DrugStorageCurrentInventoryPage.vue'),
      ),
      page('inventory', 'drugStorageInventory', () => import('@/stock/pages/DrugStorageStocktakePage.vue')),
    ]),
    section('allot-m', 'drugStorageAllotManagement', '/storage-m/allot-m/allot', [
      page('allot', 'drugStorageAllot', () => import('@/stock/pages/DrugStorageAllotPage.vue')),
    ]),
    page('manage', 'drugStorageDrugsManage', () => import('@/stock/pages/DrugStorageDrugsManagePage.vue')),
  ]),
]
