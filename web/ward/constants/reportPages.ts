// The lab (检验) and checkup (检查) report pages: the ward frame with their own tabs, list options
// and footer tabs. Their routes carry no role source, so the frame and the order panel act as
// neither nurse nor doctor; the patient list always asks the doctor-station list.
import type { CareTab } from '@/ward/constants/codes'
import type { FooterTab, PatientListOptions } from '@/ward/composables/usePatientList'

export interface ReportPageConfig {
  tabs: CareTab[]
  firstTab: string
  /** the finance class the order tab is held to */
  financeClass: string
  listOptions: PatientListOptions
}

const LAB_FOOTER: FooterTab[] = [
  { value: 1, label: '待送检' },
  { value: 2, label: '待检验' },
  { value: 3, label: '检测中' },
  { value: 4, label: '已发布' },
]
const CHECKUP_FOOTER: FooterTab[] = [
  { value: 1, label: '待送检' },
  { value: 2, label: '待检查' },
  { value: 3, label: '报告中' },
  { value: 4, label: '已发布' },
]

const listOptions = (footer: FooterTab[], field: string): PatientListOptions => ({
  hideBedStatusSelect: true,
  forceDoctorApi: true,
  showDateNavigator: true,
  customFooterTabs: footer,
  footerTabField: field,
})

const INFO: CareTab = { name: 'info', label: '信息' }
const REPORTS: CareTab = { name: 'records', label: '报告单' }

export const REPORT_PAGES: Record<string, ReportPageConfig> = {
  labOutpatient: {
    tabs: [{ name: 'orders', label: '检验单' }, REPORTS, INFO],
    firstTab: 'orders',
    financeClass: '检验',
    listOptions: listOptions(LAB_FOOTER, 'labStatus'),
  },
  labInpatient: {
    tabs: [{ name: 'orders', label: '检验单' }, INFO],
    firstTab: 'orders',
    financeClass: '检验',
    listOptions: listOptions(LAB_FOOTER, 'labStatus'),
  },
  checkupOutpatient: {
    tabs: [{ name: 'orders', label: '检查单' }, REPORTS, INFO],
    firstTab: 'orders',
    financeClass: '检查',
    listOptions: listOptions(CHECKUP_FOOTER, 'checkStatus'),
  },
  checkupInpatient: {
    tabs: [REPORTS, INFO],
    firstTab: 'records',
    financeClass: '检查',
    listOptions: listOptions(CHECKUP_FOOTER, 'checkStatus'),
  },
}
