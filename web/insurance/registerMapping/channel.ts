// The settle-step channels: LOCAL_WS (the assistant, WebSocket with an HTTP fallback) and MOCK
// (in memory, for development). Every answer is normalised to one step result.
import axios from 'axios'
import { chsSettings, useWebSocketSetting } from '@/insurance/settings'
import { chsHttpClient } from '@/insurance/api/chsHttpClient'
import { sendChsAction } from '@/insurance/api/medicalWS'
import { ChsSettleErrorCatalog, CHS_TRANSPORT_CODES } from '@/insurance/registerMapping/catalog'
import {
  ChsChannelUnavailableError,
  ChsPreconditionError,
  ChsSettleStatus,
  CHS_SUCCESS_CODE,
  chsStepSucceeded,
  type ChannelKind,
  type ChsSettleChannel,
  type ChsSettleContext,
  type ChsSettleStep,
  type ChsStepAnswer,
  type ChsStepPayload,
  type ChsStepResult,
  type ChsStepTransport,
  type SettleScene,
} from '@/insurance/registerMapping/types'

type Op = Exclude<keyof ChsSettleChannel, 'kind' | 'getLastTransport'>

interface StepRoute {
  step: ChsSettleStep
  action: string
  method: 'get' | 'post'
  path: string
  cancelType?: 'REGISTER' | 'FEE_DETAIL' | 'SETTLE'
}

const BASE = '/chs/api/settle/outpatient'
export const SETTLE_STEP_ROUTES: Record<Op, StepRoute> = {
  context: { step: 'CONTEXT', action: 'settleContext', method: 'get', path: `${BASE}/context` },
  register: { step: 'REGISTER', action: 'settleRegister', method: 'post', path: `${BASE}/register` },
  registerCancel: {
    step: 'REGISTER_CANCEL',
    action: 'settleCancel',
    method: 'post',
    path: `${BASE}/register/cancel`,
    cancelType: 'REGISTER',
  },
  mdtrtInfoUp: {
    step: 'MDRT_INFO',
    action: 'settleMdtrtInfoUp',
    method: 'post',
    path: `${BASE}/mdtrtInfoUp`,
  },
  feeDetailUp: {
    step: 'FEE_DETAIL',
    action: 'settleFeeDetailUp',
    method: 'post',
    path: `${BASE}/feeDetailUp`,
  },
  feeDetailUpCancel: {
    step: 'FEE_DETAIL_CANCEL',
    action: 'settleCancel',
    method: 'post',
    path: `${BASE}/feeDetailUp/cancel`,
    cancelType: 'FEE_DETAIL',
  },
  preSettle: { step: 'PRE_SETTLE', action: 'settlePreSettle', method: 'post', path: `${BASE}/preSettle` },
  settle: { step: 'SETTLE', action: 'settleSettle', method: 'post', path: `${BASE}/settle` },
  settleCancel: {
    step: 'SETTLE_CANCEL',
    action: 'settleCancel',
    method: 'post',
    path: `${BASE}/settle/cancel`,
    cancelType: 'SETTLE',
  },
}

const OPS = Object.keys(SETTLE_STEP_ROUTES) as Op[]

/** One shape for every answer: code as text ("200" becomes "0"), message text, result an object. */
export function normalizeStepResult(answer: unknown): ChsStepResult {
  const a: { code?: unknown; message?: unknown; result?: unknown } =
    answer && typeof answer === 'object' ? answer : {}
  let code = a.code === undefined || a.code === null ? CHS_SUCCESS_CODE : String(a.code)
  if (code === '200') code = CHS_SUCCESS_CODE
  const message = typeof a.message === 'string' ? a.message : ''
  // The assistant's result is an object for every step; the check below still guards a stray one.
  const result = (a.result === undefined || a.result === null ? {} : a.result) as ChsStepAnswer
  const out: ChsStepResult = { code, message, result }
  if (code !== CHS_SUCCESS_CODE && result && typeof result === 'object') {
    if (result.failedStep === undefined || result.failedStep === null) result.failedStep = ''
    if (!Array.isArray(result.completedSteps)) result.completedSteps = []
    out.failedStep = String(result.failedStep)
    out.completedSteps = result.completedSteps as string[]
  }
  return out
}

function transportFailure(code: (typeof CHS_TRANSPORT_CODES)[number], step: ChsSettleStep): ChsStepResult {
  return {
    code,
    message: ChsSettleErrorCatalog[code].message,
    result: { failedStep: step, completedSteps: [] },
    failedStep: step,
    completedSteps: [],
  }
}

/** An answer body with a code: the assistant spoke, even if the HTTP status says it failed. */
function envelopeOf(error: unknown): Record<string, unknown> | null {
  if (!axios.isAxiosError(error) || !error.response) return null
  const data: unknown = error.response.data
  return data && typeof data === 'object' && 'code' in (data as object)
    ? (data as Record<string, unknown>)
    : null
}

export function createLocalWsChannel(preferWebSocket: boolean): ChsSettleChannel {
  let last: ChsStepTransport | null = null
  const warned = new Set<string>()

  async function run(op: Op, payload: ChsStepPayload): Promise<ChsStepResult> {
    const route = SETTLE_STEP_ROUTES[op]
    let reason: string
    let triedWs = false
    if (preferWebSocket) {
      triedWs = true
      const wsPayload = route.cancelType ? { ...payload, cancelType: route.cancelType } : payload
      try {
        const answer = normalizeStepResult(await sendChsAction(route.action, wsPayload))
        if (chsStepSucceeded(answer) || !(CHS_TRANSPORT_CODES as readonly string[]).includes(answer.code)) {
          last = { step: route.step, transport: 'WS', action: route.action }
          return answer
        }
        reason = `长连接返回传输类错误：${answer.code}`
      } catch (e) {
        const msg = e instanceof Error ? e.message : String(e)
        reason = msg.length > 200 ? `${msg.slice(0, 200)}…` : msg
      }
    } else {
      reason = '按环境配置直接使用同机接口'
    }
    last = { step: route.step, transport: 'HTTP', path: route.path, fallbackReason: reason }
    if (triedWs && !warned.has(reason)) {
      warned.add(reason)
      console.warn(`[医保通道] 步骤 ${route.step} 改走同机接口：${reason}`)
    }
    try {
      const answer =
        route.method === 'get'
          ? await chsHttpClient.get(route.path, { params: payload })
          : await chsHttpClient.post(route.path, payload)
      return normalizeStepResult(answer)
    } catch (e) {
      // The assistant answered with an envelope: its code and message stand. Only a failure
      // without an answer is the channel's own.
      const envelope = envelopeOf(e)
      if (envelope) return normalizeStepResult(envelope)
      const hasResponse = axios.isAxiosError(e) && Boolean(e.response)
      return transportFailure(
        triedWs && hasResponse ? 'CHS_CHANNEL_WS_FALLBACK_FAILED' : 'CHS_CHANNEL_HTTP_UNAVAILABLE',
        route.step,
      )
    }
  }

  const steps = {} as Record<Op, (payload: ChsStepPayload) => Promise<ChsStepResult>>
  for (const op of OPS) steps[op] = (payload) => run(op, payload)
  return {
    kind: 'LOCAL_WS' as ChannelKind,
    getLastTransport: () => last,
    ...steps,
    // The context step answers the assistant's context record; it is passed on as it came.
    context: async (payload) =>
      (await run('context', payload)) as ChsStepResult<unknown> as ChsStepResult<ChsSettleContext>,
  }
}

export interface MockChannelOptions {
  initialContexts?: ChsSettleContext[]
  amountResolver?: (selectedItemIds: unknown[]) => number
}

export function createMockChannel(options: MockChannelOptions = {}): ChsSettleChannel {
  const contexts = new Map<string, ChsSettleContext>()
  for (const c of options.initialContexts ?? []) contexts.set(c.registrationId, { ...c })

  const get = (payload: ChsStepPayload): ChsSettleContext => {
    const id = String(payload?.registrationId ?? '')
    let c = contexts.get(id)
    if (!c) {
      c = {
        scene: payload?.scene as SettleScene,
        registrationId: id,
        status: ChsSettleStatus.INIT,
        completedSteps: [],
      }
      contexts.set(id, c)
    }
    return c
  }
  const advance = (
    step: ChsSettleStep,
    needs: ChsSettleStatus,
    becomes: ChsSettleStatus,
    apply: (c: ChsSettleContext, payload: ChsStepPayload) => ChsStepAnswer,
  ) => {
    return async (payload: ChsStepPayload): Promise<ChsStepResult> => {
      const c = get(payload)
      if (c.status !== needs) throw new ChsPreconditionError(step, needs, c.status)
      const result = apply(c, payload)
      if (!c.completedSteps.includes(step)) c.completedSteps.push(step)
      c.currentStep = step
      c.failedStep = ''
      c.status = becomes
      return { code: CHS_SUCCESS_CODE, message: '', result }
    }
  }
  const S = ChsSettleStatus
  return {
    kind: 'MOCK',
    context: async (payload: ChsStepPayload) => ({
      code: CHS_SUCCESS_CODE,
      message: '',
      result: structuredClone(get(payload)),
    }),
    register: advance('REGISTER', S.INIT, S.CHS_REGISTERED, (c, p) => {
      c.psnInfo = p.psnInfo
      c.mdtrtId = `MOCK-MDTRT-${c.registrationId}`
      c.psnNo = p.psnInfo?.psnNo
      c.iptOtpNo = p.iptOtpNo
      c.chargeId = p.chargeId
      return { mdtrtId: c.mdtrtId, psnNo: c.psnNo, iptOtpNo: c.iptOtpNo }
    }),
    registerCancel: advance('REGISTER_CANCEL', S.CHS_REGISTERED, S.INIT, (c) => {
      c.mdtrtId = undefined
      c.psnNo = undefined
      c.iptOtpNo = undefined
      return { canceled: true }
    }),
    mdtrtInfoUp: advance('MDRT_INFO', S.CHS_REGISTERED, S.INFO_UPLOADED, (c, p) => ({
      receipt: `MOCK-RECEIPT-${c.registrationId}`,
      diseSnapshot: p.diseinfo,
    })),
    feeDetailUp: advance('FEE_DETAIL', S.INFO_UPLOADED, S.FEE_UPLOADED, (c, p) => {
      const ids: unknown[] = Array.isArray(p.selectedItemIds) ? p.selectedItemIds : []
      c.chargeId = p.chargeId
      c.chrgBchno = `MOCK-BCHNO-${c.registrationId}`
      c.medfeeSumamt = options.amountResolver ? options.amountResolver(ids) : 0
      return {
        chrgBchno: c.chrgBchno,
        feedetlSn: ids.map((id) => `MOCK-SN-${String(id)}`),
        medfeeSumamt: c.medfeeSumamt,
      }
    }),
    feeDetailUpCancel: advance('FEE_DETAIL_CANCEL', S.FEE_UPLOADED, S.INFO_UPLOADED, (c) => {
      c.chrgBchno = undefined
      c.medfeeSumamt = undefined
      return { canceled: true }
    }),
    preSettle: advance('PRE_SETTLE', S.FEE_UPLOADED, S.PRE_SETTLED, (c) => ({
      setlinfo: {},
      setldetail: [],
      medfeeSumamt: c.medfeeSumamt ?? 0,
    })),
    settle: advance('SETTLE', S.PRE_SETTLED, S.SETTLED, (c) => {
      c.setlId = `MOCK-SETL-${c.registrationId}`
      return { setlId: c.setlId, setlinfo: {}, setldetail: [] }
    }),
    settleCancel: advance('SETTLE_CANCEL', S.SETTLED, S.PRE_SETTLED, (c, p) => {
      const orginSettleId = c.setlId ?? p.setlId
      c.setlId = undefined
      return { canceled: true, orginSettleId }
    }),
  }
}

type Override = 'WS' | 'HTTP' | 'HIS' | 'MOCK' | null

function channelOverride(): Override {
  const s = chsSettings()
  if (s.production) return null
  const v = String(s.channel ?? '')
    .trim()
    .toUpperCase()
  return v === 'WS' || v === 'HTTP' || v === 'HIS' || v === 'MOCK' ? v : null
}

export function createChsSettleChannel(scene: SettleScene): ChsSettleChannel {
  const override = channelOverride()
  let kind: ChannelKind
  let preferWs = useWebSocketSetting()
  if (override === 'MOCK') kind = 'MOCK'
  else if (override === 'WS' || override === 'HTTP') {
    kind = 'LOCAL_WS'
    preferWs = override === 'WS'
  } else if (override === 'HIS') kind = 'HIS_BACKEND'
  else kind = scene === 'HOSPITAL' ? 'HIS_BACKEND' : 'LOCAL_WS'

  if (kind === 'MOCK') return createMockChannel()
  if (kind === 'LOCAL_WS') return createLocalWsChannel(preferWs)
  throw new ChsChannelUnavailableError(kind)
}
