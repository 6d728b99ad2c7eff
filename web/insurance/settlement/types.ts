// The records of the settlement dialog: the bill it settles, its working form, the fee lines sent
// to the insurance and the settlement it keeps.

export type Row = Record<string, unknown>

/** One trace code of a bill line. */
export interface BillTraceCode {
  id?: number | string
  traceCode: string
  splitFlag?: number | string
  [field: string]: unknown
}

/** A bill line handed to the dialog: a charge line with its price, amount and group usage. */
export interface BillLine extends Row {
  id?: number | string
  rxno?: string
  projectCode?: string
  projectName?: string
  hisCode?: string
  hisName?: string
  chsCode?: string
  chsName?: string
  spec?: string
  unit?: string
  num?: number | string
  /** unit price */
  projectPrice?: number | string
  /** line amount */
  projectCount?: number | string
  usageInfo?: { doseCount?: unknown; frequency?: unknown } | null
  traceCodeList?: BillTraceCode[] | null
  batchNo?: string
  /** production date */
  startTime?: string
  /** expiry */
  endTime?: string
  isSeparate?: number | string
}

/** The bill (`data` of the dialog). */
export interface SettlementBill extends Row {
  id?: number | string
  chargeId?: number | string
  code?: string
  orderNum?: string
  orderPrice?: number | string
  createdAt?: string
  updatedAt?: string
  discount?: number | string
  discountPrice?: number | string
  rxno?: string
  doctorId?: number | string
  departmentCode?: number | string
  children?: BillLine[]
}

/** One fee line of the fee upload (feedetail) and of the drugstore calls (drugdetail). */
export interface FeeLine extends BillLine {
  feedetl_sn: number
  rxno: string
  rx_circ_flag: string
  fee_ocur_time: string
  med_list_codg: string
  med_list_name: string
  medins_list_codg: string
  medins_list_name: string
  det_item_fee_sumamt: unknown
  cnt: unknown
  pric: unknown
  sin_dos_dscr: unknown
  used_frqu_dscr: unknown
  prd_days: unknown
  medc_way_dscr: unknown
  drug_trac_info: { feedetl_sn: number; drug_trac_codg: string; trdn_flag: unknown }[]
}

/** What a pre-settlement, settlement or revocation answered, as the result view shows it. */
export interface SettlementResult {
  setlinfo: Row
  setldetail: Row[]
  detlcutinfo?: unknown
}

/** The dialog's working record; every bill field and the person's base information land here. */
export type SettlementForm = Row & {
  med_type: string
  psn_setlway: string
  vali_flag: string
  local_insurance_coverage: string
  acct_used_flag: string
  insutype: string
  dise_codg: string
  dise_name: string
  diag_type: string
  mdtrt_cert_type?: string
  mdtrt_cert_no?: string
  certno?: string
  psn_no?: string
  psn_name?: string
  insuplc_admdvs: string
  diagnosis?: string
  diagnoseList?: Row[]
  doctorChoice?: string
}
