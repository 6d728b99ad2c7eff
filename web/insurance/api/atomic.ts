// The atomic insurance transactions: sixteen registered interfaces with their WebSocket action and
// HTTP path, the invoker that chooses the transport, and the plain HTTP calls.
import { ElMessage } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import type { ApiEnvelope } from '@/shell/types'
import { chsSettings, useWebSocketSetting } from '@/insurance/settings'
import { chsHttpClient } from '@/insurance/api/chsHttpClient'
import { sendChsAtomic } from '@/insurance/api/medicalWS'
import { maskForLog } from '@/insurance/utils/mask'

export interface ChsAtomicRow {
  name: string
  action: string
  path: string
  method: 'post'
  withBody: boolean
}

const row = (name: string, action: string, path: string, withBody = true): ChsAtomicRow => ({
  name,
  action,
  path,
  method: 'post',
  withBody,
})

export const chsAtomicRegistry: readonly ChsAtomicRow[] = [
  row('postReadSSECardS', 'readCard', '/chs/api/readCard/readSSECardS', false),
  row('postCertificate', 'readECode', '/chs/api/readCard/certificate'),
  row('getPsnInfoApi', 'queryPsnInfo', '/chs/api/psnInfo/queryPsnInfo'),
  row('getPsnPriorityInfoApi', 'getPsnPriorityInfo', '/chs/api/priorityInfo/getPsnPriorityInfo'),
  row('postDrugStoreSettleAccountsPreBApi', 'preSettle', '/chs/api/drugStore/settleAccountsPreB'),
  row('postDrugStoreSettleAccountsBApi', 'settle', '/chs/api/drugStore/settleAccountsB'),
  row('postDrugStoreSettleRevokeBApi', 'refund', '/chs/api/drugStore/settleRevokeB'),
  row('postOutpatientRegistrationApi', 'outpatientRegistration', '/chs/api/outpatient/registration'),
  row(
    'postOutpatientRegistrationCancelApi',
    'outpatientRegistrationCancel',
    '/chs/api/outpatient/registrationCancel',
  ),
  row('postOutpatientMdtrtInfoUpApi', 'outpatientMdtrtInfoUp', '/chs/api/outpatient/mdtrtInfoUp'),
  row('postOutpatientFeeListUpApi', 'outpatientFeeListUp', '/chs/api/outpatient/feeListUp'),
  row('postOutpatientFeeListUpCancelApi', 'outpatientFeeListUpCancel', '/chs/api/outpatient/feeListUpCancel'),
  row('postOutpatientPreSettlementApi', 'outpatientPreSettlement', '/chs/api/outpatient/preSettlement'),
  row('postOutpatientSettlementApi', 'outpatientSettlement', '/chs/api/outpatient/saveSettlement'),
  row(
    'postOutpatientCancelSettlementApi',
    'outpatientCancelSettlement',
    '/chs/api/outpatient/cancelSettlement',
  ),
  row('postQueryPsnOpspRegApi', 'queryPsnOpspReg', '/chs/api/integratedQuery/queryPsnOpspReg'),
]

export interface ChsTransportReport {
  name: string
  transport: 'WS' | 'HTTP'
  action?: string
  path?: string
  reason?: string
}

export interface ChsAtomicOptions {
  preferWebSocket?: boolean
  wsSender?: (action: string, payload: unknown) => Promise<ApiEnvelope>
  httpSender?: (row: ChsAtomicRow, payload: unknown) => Promise<ApiEnvelope>
  onTransport?: (report: ChsTransportReport) => void
}

/** On unless set to false; an empty setting counts as on. */
function atomicWsSwitch(): boolean {
  const v: unknown = chsSettings().atomicWsEnabled
  return v !== false && v !== 'false'
}

const defaultHttpSender = (r: ChsAtomicRow, payload: unknown): Promise<ApiEnvelope> =>
  r.withBody ? chsHttpClient.post(r.path, payload) : chsHttpClient.post(r.path)

export function createChsAtomicClient(options: ChsAtomicOptions = {}) {
  let wsEnabled =
    options.preferWebSocket !== undefined
      ? options.preferWebSocket
      : atomicWsSwitch() && useWebSocketSetting()
  let last: ChsTransportReport | null = null
  const wsSender = options.wsSender ?? ((action: string, payload: unknown) => sendChsAtomic(action, payload))
  const httpSender = options.httpSender ?? defaultHttpSender

  const report = (r: ChsTransportReport) => {
    last = r
    try {
      options.onTransport?.(r)
    } catch {
      // A reporting hook never stops a transaction.
    }
  }

  async function invoke<T = unknown>(name: string, payload?: unknown): Promise<ApiEnvelope<T>> {
    const r = chsAtomicRegistry.find((x) => x.name === name)
    if (!r) throw new Error(`未登记的医保原子接口：${name}`)
    const body = payload ?? {}
    if (wsEnabled) {
      report({ name, transport: 'WS', action: r.action })
      return wsSender(r.action, body) as Promise<ApiEnvelope<T>>
    }
    report({ name, transport: 'HTTP', path: r.path, reason: '总开关关闭或环境未启用长连接' })
    return httpSender(r, body) as Promise<ApiEnvelope<T>>
  }

  return {
    invoke,
    getLastTransport: () => last,
    isWebSocketEnabled: () => wsEnabled,
    setWebSocketEnabled: (flag: boolean) => {
      wsEnabled = flag
    },
  }
}

let pageClient: ReturnType<typeof createChsAtomicClient> | null = null
function atomicClient() {
  pageClient ??= createChsAtomicClient()
  return pageClient
}

export function invokeChsAtomic<T = unknown>(name: string, payload?: unknown): Promise<ApiEnvelope<T>> {
  return atomicClient().invoke<T>(name, payload)
}

/** Tests only: the page's client is made afresh at its next use (settings read again). */
export function resetChsAtomicClientForTests(): void {
  pageClient = null
}

type Payload = Record<string, unknown>

// ---- Card and voucher readings: each logs its answer masked, then checks it. ----

function checked<T>(tag: string, warning: string, answer: ApiEnvelope<T> | null | undefined): T | null {
  console.info(tag, maskForLog(answer))
  if (!answer || answer.result === undefined || answer.result === null || answer.result === '') {
    ElMessage.warning(warning)
    return null
  }
  return answer.result
}

export async function readSocialSecurityCard(): Promise<string | null> {
  const answer = await invokeChsAtomic<string>('postReadSSECardS')
  return checked('【医保-社保卡读卡返回】>>', '医保社保卡读卡失败，请稍后再试', answer)
}

export async function authSocialSecurityCard(
  xfmx: string,
  aab034: string,
  baa001: string,
): Promise<string | null> {
  const answer = await chsHttpClient.post<string>('/chs/api/readCard/readydSSECard', { xfmx, aab034, baa001 })
  return checked('【医保-社保卡鉴权返回】>>', '社保卡鉴权失败，请稍后再试', answer)
}

export async function authIdCard(certno: string, psn_name: string): Promise<string | null> {
  const answer = await chsHttpClient.post<string>('/chs/api/readCard/readIDcard', { certno, psn_name })
  return checked('【医保-身份证鉴权返回】>>', '身份证鉴权失败，请稍后再试', answer)
}

export async function authECertificate(
  name: string,
  aae011: string,
  orgId: string,
  aab034: string,
): Promise<string | null> {
  const answer = await invokeChsAtomic<string>('postCertificate', { name, aae011, orgId, aab034 })
  return checked('【医保-电子凭证鉴权返回】>>', '医保电子凭证鉴权失败，请稍后再试', answer)
}

// ---- The other atomic transactions: the envelope goes to the caller. ----

export const getPsnInfoApi = (query: Payload) => invokeChsAtomic('getPsnInfoApi', query)
export const getPsnPriorityInfoApi = (query: Payload) => invokeChsAtomic('getPsnPriorityInfoApi', query)
export const postQueryPsnOpspRegApi = (query: Payload) => invokeChsAtomic('postQueryPsnOpspRegApi', query)
export const postOutpatientRegistrationApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientRegistrationApi', body)
export const postOutpatientRegistrationCancelApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientRegistrationCancelApi', body)
export const postOutpatientMdtrtInfoUpApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientMdtrtInfoUpApi', body)
export const postOutpatientFeeListUpApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientFeeListUpApi', body)
export const postOutpatientFeeListUpCancelApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientFeeListUpCancelApi', body)
export const postOutpatientPreSettlementApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientPreSettlementApi', body)
export const postOutpatientSettlementApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientSettlementApi', body)
export const postOutpatientCancelSettlementApi = (body: Payload) =>
  invokeChsAtomic('postOutpatientCancelSettlementApi', body)
export const postDrugStoreSettleAccountsPreBApi = (body: Payload) =>
  invokeChsAtomic('postDrugStoreSettleAccountsPreBApi', body)
export const postDrugStoreSettleAccountsBApi = (body: Payload) =>
  invokeChsAtomic('postDrugStoreSettleAccountsBApi', body)
export const postDrugStoreSettleRevokeBApi = (body: Payload) =>
  invokeChsAtomic('postDrugStoreSettleRevokeBApi', body)

// ---- HTTP-only calls. ----

export const getFixMedIns = (query: Payload) => chsHttpClient.post('/chs/api/fixMedIns/getFixMedIns', query)
export const queryPsnFixMedIn = (query: Payload) =>
  chsHttpClient.post('/chs/api/integratedQuery/queryPsnFixMedIn', query)
export const postGoodsSellAApi = (body: Payload) => chsHttpClient.post('/chs/api/goods/goodsSellA', body)
export const postQuerySetlInfoApi = (query: Payload) =>
  chsHttpClient.post('/chs/api/integratedQuery/querySetlInfo', query)
/** The outpatient statement: a file, or a JSON error body inside it. */
export const postOutpatientReportFormApi = (query: Payload) =>
  chsHttpClient.post('/chs/api/reportForm/outpatient', query, { responseType: 'blob' })
export const postQueryDrgGrpRsltListPageApi = (query: Payload) =>
  chsHttpClient.post('/chs/api/drgApply/queryDrgGrpRsltListPage', query)
