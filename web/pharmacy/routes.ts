import type { RouteRecordRaw } from 'vue-router'
import { group, page, section } from '@/shell/router/record'

// The pharmacy's menu group also holds the pharmacy's own stock documents, transfers and stocktakes
// (pages of the stock area); the menu paths put them here, so the group lists them.
export const pharmacyRoutes: RouteRecordRaw[] = [
  group('/pharmacy-m', 'pharmacyManagement', '/pharmacy-m/dispensing', [
    page('basic-data', 'drugBasicData', () => import('@/pharmacy/pages/DrugBasicDataPage.vue')),
    page('pharmacy', 'pharmacySetting', () => import('@/pharmacy/pages/PharmacySettingPage.vue')),
    page('manage', 'pharmacyDrugsManage', () => import('@/stock/pages/PharmacyDrugsManagePage.vue')),
    section('dispensing', 'dispensing', '/pharmacy-m/dispensing/outpatient', [
      page(
        'outpatient',
        'dispensingOutpatient',
        () => import('@/pharmacy/pages/DispensingOutpatientPage.vue'),
      ),
      page('inpatient', 'dispensingInpatient', () => import('@/pharmacy/pages/DispensingInpatientPage.vue')),
      page('details', 'dispensingDetails', () => import('@/pharmacy/pages/DispensingDetailsPage.vue')),
      page('summary', 'dispensingSummary', () => import('@/pharmacy/pages/DispensingSummaryPage.vue')),
    ]),
    section('warehousing', 'warehousingManagement', '/pharmacy-m/warehousing/purchase', [
      page('purchase', 'purchase', () => import('@/stock/pages/PurchasePage.vue')),
      page('purchase-return', 'purchaseReturn', () => import('@/stock/pages/PurchaseReturnPage.vue')),
      page('record', 'warehousingRecord', () => import('@/stock/pages/WarehousingRecordPage.vue')),
      page('opening', 'opening', () => import('@/stock/pages/OpeningPage.vue')),
    ]),
    section('outBound', 'outBound', '/pharmacy-m/outBound/record', [
      page('record', 'outBoundRecord', () => import('@/stock/pages/OutBoundRecordPage.vue')),
    ]),
    section('inventory-m', 'inventoryManagement', '/pharmacy-m/inventory-m/current', [
      page('current', 'currentInventory', () => import('@/stock/pages/CurrentInventoryPage.vue')),
      page('inventory', 'inventory', () => import('@/stock/pages/StocktakePage.vue')),
    ]),
    section('allot-m', 'pharmacyAllotManagement', '/pharmacy-m/allot-m/allot', [
      page('allot', 'pharmacyAllot', () => import('@/stock/pages/PharmacyAllotPage.vue')),
    ]),
  ]),
]
