import type { RouteRecordRaw } from 'vue-router'
import { group, page, RouteSource, section } from '@/shell/router/record'

const nurse = { source: RouteSource.NURSE }
const reportPage = () => import('@/ward/pages/ReportPage.vue')

/** The nurse and doctor stations and the lab and checkup report pages. */
export const wardRoutes: RouteRecordRaw[] = [
  group('/nurse-m', 'nurseManagement', '/nurse-m/nursing-station', [
    page('nursing-station', 'nursingStation', () => import('@/ward/pages/NursingStationPage.vue'), nurse),
    page('batch-execution', 'batchExecution', () => import('@/ward/pages/BatchExecutionPage.vue')),
    page(
      'fee-management',
      'nurseFeeManagement',
      () => import('@/inpatient/pages/InpatientSettlementPage.vue'),
      nurse,
    ),
  ]),
  group('/doctor-m', 'doctorManagement', '/doctor-m/clinical-care', [
    page('clinical-care', 'clinicalCare', () => import('@/ward/pages/ClinicalCarePage.vue'), {
      source: RouteSource.DOCTOR,
    }),
  ]),
  group('/lab', 'labManagement', '/lab/report/outpatient', [
    section('report', 'labReport', '/lab/report/outpatient', [
      page('outpatient', 'labOutpatient', reportPage),
      page('inpatient', 'labInpatient', reportPage),
    ]),
  ]),
  // The group opens "/checkup/report", whose own redirect goes on to the outpatient reports.
  group('/checkup', 'checkupManagement', '/checkup/report', [
    section('report', 'checkupReport', '/checkup/report/outpatient', [
      page('outpatient', 'checkupOutpatient', reportPage),
      page('inpatient', 'checkupInpatient', reportPage),
    ]),
  ]),
]
