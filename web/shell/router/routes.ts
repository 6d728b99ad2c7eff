import type { RouteRecordRaw } from 'vue-router'

/** Which station a shared inpatient screen serves (route meta `source`). */
export const RouteSource = {
  SETTLEMENT: 'settlement',
  NURSE: 'nurse',
  DOCTOR: 'doctor',
} as const
export type RouteSourceValue = (typeof RouteSource)[keyof typeof RouteSource]

// Every page is its own lazily loaded chunk. Screens that are not built yet share one placeholder;
// each screen's own change points its route at the real page. Menus navigate by path, so the paths
// are a contract with the menu data of the business server.
const notBuilt = () => import('@/shell/pages/NotBuilt.vue')
const loginPage = () => import('@/shell/pages/login/LoginPage.vue')
const layout = () => import('@/shell/layout/AppLayout.vue')

export const routes: RouteRecordRaw[] = [
  {
    path: '/login',
    name: 'login',
    component: loginPage,
  },
  {
    path: '/',
    name: 'home',
    component: layout,
    redirect: '/home',
    children: [
      {
        path: 'home',
        name: 'Home',
        component: () => import('@/shell/pages/home/HomePage.vue'),
      },
    ],
  },
  {
    path: '/user',
    name: 'User',
    component: layout,
    redirect: '/user/info',
    children: [
      {
        path: 'info',
        name: 'UserInfo',
        component: () => import('@/shell/pages/user/UserInfo.vue'),
      },
      {
        path: 'setting',
        name: 'UserSetting',
        component: () => import('@/shell/pages/user/UserSetting.vue'),
      },
    ],
  },
  {
    path: '/sys-m',
    name: 'systemManagement',
    component: layout,
    redirect: '/sys-m/organization',
    children: [
      {
        path: 'roles',
        name: 'roles',
        component: () => import('@/admin/pages/RolesPage.vue'),
      },
      {
        path: 'organization',
        name: 'organization',
        component: () => import('@/admin/pages/OrganizationPage.vue'),
      },
      {
        path: 'merchant-info',
        name: 'merchantInfo',
        component: () => import('@/admin/pages/MerchantInfoPage.vue'),
      },
      {
        path: 'institution',
        name: 'institution',
        redirect: '/sys-m/institution/institution-m',
        children: [
          {
            path: 'institution-m',
            name: 'institutionM',
            component: () => import('@/admin/pages/InstitutionPage.vue'),
          },
          {
            path: 'dept',
            name: 'department',
            component: () => import('@/admin/pages/DepartmentPage.vue'),
          },
          {
            path: 'staff',
            name: 'staff',
            component: () => import('@/admin/pages/StaffPage.vue'),
          },
        ],
      },
      {
        path: 'supplier',
        name: 'supplier',
        component: () => import('@/admin/pages/SupplierPage.vue'),
      },
      {
        path: 'enterprise',
        name: 'enterprise',
        component: () => import('@/admin/pages/EnterprisePage.vue'),
      },
    ],
  },
  {
    path: '/project-m',
    name: 'projectManagement',
    component: layout,
    redirect: '/project-m/medical-service',
    children: [
      {
        path: 'medical-service',
        name: 'medicalService',
        redirect: '/project-m/medical-service/check',
        children: [
          {
            path: 'check',
            name: 'checkMedicalService',
            component: notBuilt,
          },
          {
            path: 'inspect',
            name: 'inspectMedicalService',
            component: notBuilt,
          },
          {
            path: 'other',
            name: 'otherMedicalService',
            component: notBuilt,
          },
        ],
      },
    ],
  },
  {
    path: '/register-m',
    name: 'registerManagement',
    component: layout,
    redirect: '/register-m/register',
    children: [
      {
        path: 'register',
        name: 'register',
        component: notBuilt,
      },
      {
        path: 'patient',
        name: 'patient',
        component: notBuilt,
      },
      {
        path: 'recharge-record',
        name: 'rechargeRecord',
        component: notBuilt,
      },
    ],
  },
  {
    path: '/pharmacy-m',
    name: 'pharmacyManagement',
    component: layout,
    redirect: '/pharmacy-m/dispensing',
    children: [
      {
        path: 'basic-data',
        name: 'drugBasicData',
        component: notBuilt,
      },
      {
        path: 'pharmacy',
        name: 'pharmacySetting',
        component: notBuilt,
      },
      {
        path: 'manage',
        name: 'pharmacyDrugsManage',
        component: notBuilt,
      },
      {
        path: 'dispensing',
        name: 'dispensing',
        redirect: '/pharmacy-m/dispensing/outpatient',
        children: [
          {
            path: 'outpatient',
            name: 'dispensingOutpatient',
            component: notBuilt,
          },
          {
            path: 'inpatient',
            name: 'dispensingInpatient',
            component: notBuilt,
          },
          {
            path: 'details',
            name: 'dispensingDetails',
            component: notBuilt,
          },
          {
            path: 'summary',
            name: 'dispensingSummary',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'warehousing',
        name: 'warehousingManagement',
        redirect: '/pharmacy-m/warehousing/purchase',
        children: [
          {
            path: 'purchase',
            name: 'purchase',
            component: notBuilt,
          },
          {
            path: 'purchase-return',
            name: 'purchaseReturn',
            component: notBuilt,
          },
          {
            path: 'record',
            name: 'warehousingRecord',
            component: notBuilt,
          },
          {
            path: 'opening',
            name: 'opening',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'outBound',
        name: 'outBound',
        redirect: '/pharmacy-m/outBound/record',
        children: [
          {
            path: 'record',
            name: 'outBoundRecord',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'inventory-m',
        name: 'inventoryManagement',
        redirect: '/pharmacy-m/inventory-m/current',
        children: [
          {
            path: 'current',
            name: 'currentInventory',
            component: notBuilt,
          },
          {
            path: 'inventory',
            name: 'inventory',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'allot-m',
        name: 'pharmacyAllotManagement',
        redirect: '/pharmacy-m/allot-m/allot',
        children: [
          {
            path: 'allot',
            name: 'pharmacyAllot',
            component: notBuilt,
          },
        ],
      },
    ],
  },
  {
    path: '/storage-m',
    name: 'drugStorageManagement',
    component: layout,
    redirect: '/storage-m/store',
    children: [
      {
        path: 'store',
        name: 'storeManagement',
        component: notBuilt,
      },
      {
        path: 'warehousing',
        name: 'drugStorageWarehousing',
        redirect: '/storage-m/warehousing/purchase',
        children: [
          {
            path: 'purchase',
            name: 'drugStoragePurchase',
            component: notBuilt,
          },
          {
            path: 'purchase-return',
            name: 'drugStoragePurchaseReturn',
            component: notBuilt,
          },
          {
            path: 'record',
            name: 'drugStorageWarehousingRecord',
            component: notBuilt,
          },
          {
            path: 'opening',
            name: 'drugStorageOpening',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'outBound',
        name: 'drugStorageOutBound',
        redirect: '/storage-m/outBound/record',
        children: [
          {
            path: 'record',
            name: 'drugStorageOutBoundRecord',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'inventory-m',
        name: 'drugStorageInventoryManagement',
        redirect: '/storage-m/inventory-m/current',
        children: [
          {
            path: 'current',
            name: 'drugStorageCurrentInventory',
            component: notBuilt,
          },
          {
            path: 'inventory',
            name: 'drugStorageInventory',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'allot-m',
        name: 'drugStorageAllotManagement',
        redirect: '/storage-m/allot-m/allot',
        children: [
          {
            path: 'allot',
            name: 'drugStorageAllot',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'manage',
        name: 'drugStorageDrugsManage',
        component: notBuilt,
      },
    ],
  },
  {
    path: '/outpatient-m',
    name: 'outpatientManagement',
    component: layout,
    redirect: '/outpatient-m/outpatient',
    children: [
      {
        path: 'outpatient',
        name: 'outpatient',
        component: notBuilt,
      },
    ],
  },
  {
    path: '/charge-m',
    name: 'chargeManagement',
    component: layout,
    redirect: '/charge-m/charge',
    children: [
      {
        path: 'charge',
        name: 'charge',
        component: notBuilt,
      },
      {
        path: 'charge-query',
        name: 'chargeQuery',
        component: notBuilt,
      },
      {
        path: 'charge-settle',
        name: 'chargeSettle',
        component: notBuilt,
      },
    ],
  },
  {
    path: '/chs',
    name: 'CHS',
    component: layout,
    redirect: '/chs/reconciliation',
    children: [
      {
        path: 'outpatient',
        name: 'chsOutpatient',
        children: [
          {
            path: 'settlement',
            name: 'chsSettlement',
            component: notBuilt,
          },
        ],
      },
      {
        path: 'in-hospital',
        name: 'chsInHospital',
        component: notBuilt,
      },
      {
        path: 'reconciliation',
        name: 'reconciliation',
        component: notBuilt,
      },
      {
        path: 'monthly-declare',
        name: 'monthlyDeclare',
        component: notBuilt,
      },
    ],
  },
  {
    path: '/drg',
    name: 'DRG',
    component: layout,
    redirect: '/drg/grouping',
    children: [
      {
        path: 'grouping',
        name: 'grouping',
        component: notBuilt,
      },
      {
        path: 'analysis/disease-group',
        name: 'diseaseGroupAnalysis',
        component: notBuilt,
      },
    ],
  },
  {
    path: '/inpatient-m',
    name: 'inpatientManagement',
    component: layout,
    redirect: '/inpatient-m/ward-beds',
    children: [
      {
        path: 'ward-beds',
        name: 'wardBeds',
        component: notBuilt,
      },
      {
        path: 'admission',
        name: 'admission',
        component: notBuilt,
      },
      {
        path: 'settlement',
        name: 'inpatientSettlement',
        component: notBuilt,
        meta: { source: RouteSource.SETTLEMENT },
      },
      {
        path: 'discharge-query',
        name: 'dischargeQuery',
        component: notBuilt,
        meta: { source: RouteSource.SETTLEMENT },
      },
    ],
  },
  {
    path: '/nurse-m',
    name: 'nurseManagement',
    component: layout,
    redirect: '/nurse-m/nursing-station',
    children: [
      {
        path: 'nursing-station',
        name: 'nursingStation',
        component: notBuilt,
        meta: { source: RouteSource.NURSE },
      },
      {
        path: 'batch-execution',
        name: 'batchExecution',
        component: notBuilt,
      },
      {
        path: 'fee-management',
        name: 'nurseFeeManagement',
        component: notBuilt,
        meta: { source: RouteSource.NURSE },
      },
    ],
  },
  {
    path: '/doctor-m',
    name: 'doctorManagement',
    component: layout,
    redirect: '/doctor-m/clinical-care',
    children: [
      {
        path: 'clinical-care',
        name: 'clinicalCare',
        component: notBuilt,
        meta: { source: RouteSource.DOCTOR },
      },
    ],
  },
  {
    path: '/lab',
    name: 'labManagement',
    component: layout,
    redirect: '/lab/report/outpatient',
    children: [
      {
        path: 'report',
        name: 'labReport',
        redirect: '/lab/report/outpatient',
        children: [
          {
            path: 'outpatient',
            name: 'labOutpatient',
            component: notBuilt,
          },
          {
            path: 'inpatient',
            name: 'labInpatient',
            component: notBuilt,
          },
        ],
      },
    ],
  },
  {
    path: '/checkup',
    name: 'checkupManagement',
    component: layout,
    redirect: '/checkup/report',
    children: [
      {
        path: 'report',
        name: 'checkupReport',
        redirect: '/checkup/report/outpatient',
        children: [
          {
            path: 'outpatient',
            name: 'checkupOutpatient',
            component: notBuilt,
          },
          {
            path: 'inpatient',
            name: 'checkupInpatient',
            component: notBuilt,
          },
        ],
      },
    ],
  },
]
