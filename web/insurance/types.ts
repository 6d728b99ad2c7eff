// Records the insurance dialogs hand to the screens that open them.

/** One row of the person's insurance (insuinfo). */
export interface InsuranceRow {
  insutype?: string
  psn_type?: string
  cvlserv_flag?: string | number
  insuplc_admdvs?: string
  emp_name?: string
  balc?: number | string
  [field: string]: unknown
}

/** The base information of a person (baseinfo). */
export interface PsnBaseInfo {
  psn_no?: string
  psn_name?: string
  certno?: string
  psn_cert_type?: string
  gend?: string
  brdy?: string
  naty?: string
  age?: string | number
  [field: string]: unknown
}

/** One chronic-disease filing (feedetail). */
export interface OpspRegRow {
  opsp_dise_code?: string
  opsp_dise_name?: string
  begndate?: string
  enddate?: string
  [field: string]: unknown
}

/**
 * The person confirmed by the insured-person dialog: the chosen insurance row, the base
 * information over it, then the voucher of the reading and the chronic-disease filings loaded.
 */
export interface InsuredPerson extends InsuranceRow, PsnBaseInfo {
  mdtrt_cert_type: string
  mdtrt_cert_no: string
  card_sn?: string
  psnOpspRegs: OpspRegRow[]
}

/** One entry of the clinical diagnosis dictionary. */
export interface DiagnosisItem {
  id?: string | number
  diagnoseCode: string
  diagnoseName?: string
  chsCode?: string
  chsName?: string
  /** 1 an infectious disease */
  isInfectious?: number | string
  /** 0 甲类, 1 乙类, 2 丙类 */
  infectiousType?: number | string | null
  [field: string]: unknown
}
