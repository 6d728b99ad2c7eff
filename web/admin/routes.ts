import type { RouteRecordRaw } from 'vue-router'
import { group, page, section } from '@/shell/router/record'

export const adminRoutes: RouteRecordRaw[] = [
  group('/sys-m', 'systemManagement', '/sys-m/organization', [
    page('roles', 'roles', () => import('@/admin/pages/RolesPage.vue')),
    page('organization', 'organization', () => import('@/admin/pages/OrganizationPage.vue')),
    page('merchant-info', 'merchantInfo', () => import('@/admin/pages/MerchantInfoPage.vue')),
    section('institution', 'institution', '/sys-m/institution/institution-m', [
      page('institution-m', 'institutionM', () => import('@/admin/pages/InstitutionPage.vue')),
      page('dept', 'department', () => import('@/admin/pages/DepartmentPage.vue')),
      page('staff', 'staff', () => import('@/admin/pages/StaffPage.vue')),
    ]),
    page('supplier', 'supplier', () => import('@/admin/pages/SupplierPage.vue')),
    page('enterprise', 'enterprise', () => import('@/admin/pages/EnterprisePage.vue')),
  ]),
  // The catalogue of billable services.
  group('/project-m', 'projectManagement', '/project-m/medical-service', [
    section('medical-service', 'medicalService', '/project-m/medical-service/check', [
      page('check', 'checkMedicalService', () => import('@/admin/pages/CheckMedicalServicePage.vue')),
      page('inspect', 'inspectMedicalService', () => import('@/admin/pages/InspectMedicalServicePage.vue')),
      page('other', 'otherMedicalService', () => import('@/admin/pages/OtherMedicalServicePage.vue')),
    ]),
  ]),
]
