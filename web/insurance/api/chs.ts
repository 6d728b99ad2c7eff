// Insurance calls to the business server (through the shell's client).
import { request } from '@/shell/api/client'
import { CHS_API } from '@/insurance/constants/apiPrefix'

type Payload = Record<string, unknown>

/** The compliance check of a prescription against the insurance rules. */
export const chsRuleCheck = (data: Payload) =>
  request({ url: `${CHS_API}/v1/chs/ruleVersion/checkRule`, method: 'post', data })

/** The clinical diagnosis catalogue, paged. */
export const getClinicalDiagnosisPage = (params: Payload) =>
  request({ url: `${CHS_API}/v1/chs/clinicalDiagnosis/page`, method: 'get', params })

export const saveChsSettlement = (data: Payload) =>
  request({ url: `${CHS_API}/v1/chs/settlement/save`, method: 'post', data })

export const querySettlementByCharge = (chargeId: string | number) =>
  request({ url: `${CHS_API}/v1/chs/settlement/queryByCharge`, method: 'get', params: { chargeId } })
