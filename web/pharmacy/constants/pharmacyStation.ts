// The code sets of the inpatient pharmacy station: its three steps (the ward tree's footer tabs),
// the scan modes of preparation, and the dispensing list's sheet types and prescription scopes.
import { ExecuteStatus, OrderStatus, orderStatusLabel } from '@/orders/utils/orderCodes'

export const PharmacyStationTab = { AUDIT: 1, DISPATCH: 2, DISPENSE: 3 } as const
export type PharmacyStationTabValue = (typeof PharmacyStationTab)[keyof typeof PharmacyStationTab]

/** The tree's footer tabs: only preparation and dispensing tick several patients at once. */
export const pharmacyStationTabs = [
  { value: PharmacyStationTab.AUDIT, label: '待审核', batchable: false },
  { value: PharmacyStationTab.DISPATCH, label: '待调配', batchable: true },
  { value: PharmacyStationTab.DISPENSE, label: '待发药', batchable: true },
] as const

/** The execution state each step lists (the audit step lists orders, not executions). */
export const tabExecuteStatus: Readonly<Record<number, number>> = {
  [PharmacyStationTab.DISPATCH]: ExecuteStatus.WAIT_DISPATCH,
  [PharmacyStationTab.DISPENSE]: ExecuteStatus.WAIT_DISPENSE,
}

export const tabLabel = (tab: number): string => pharmacyStationTabs.find((t) => t.value === tab)?.label ?? ''

export const ACCENT_DISPATCH = '#409eff'
export const ACCENT_OTHER = '#e6a23c'

/** The pharmacists' job name in the staff list. */
export const PHARMACIST_JOB = '药剂'

export type ScanMode = 'trace' | 'barcode'
export const scanModeLabels: Readonly<Record<ScanMode, string>> = { trace: '追溯码', barcode: '条形码' }
/** What the messages call a code of either mode. */
export const CODE_WORD = '追溯码/条形码'
/** A package's trace code: 20 to 40 characters, as every trace-code entry of the system takes them. */
export const TRACE_CODE_MAX_LENGTH = 40
export const BARCODE_MIN_LENGTH = 4

export type SheetType = 'detail' | 'summary'
export const sheetTypeLabels: Readonly<Record<SheetType, string>> = { detail: '明细', summary: '汇总' }

export type DispenseScope = 'infusion' | 'westCommon' | 'westPediatric' | 'chinese' | 'all'
export const dispenseScopeOptions: readonly { value: DispenseScope; label: string }[] = [
  { value: 'infusion', label: '输注普通' },
  { value: 'westCommon', label: '西药普通' },
  { value: 'westPediatric', label: '西药儿科' },
  { value: 'chinese', label: '中医' },
  { value: 'all', label: '全部' },
]

/** The audit tab's review states: waiting and rejected. */
export const reviewStatusOptions = [OrderStatus.WAIT_AUDIT, OrderStatus.REJECT].map((code) => ({
  value: code,
  label: orderStatusLabel(code),
}))

export const DISPENSE_NOTE = '说明：待调配、追溯码为空、数量不一致的不满足发药条件。'
