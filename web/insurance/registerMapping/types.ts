export type SettleScene = 'CLINIC' | 'PHARMACY' | 'HOSPITAL'
export const SettleScene = { CLINIC: 'CLINIC', PHARMACY: 'PHARMACY', HOSPITAL: 'HOSPITAL' } as const

export const ChsSettleStatus = {
  INIT: 'INIT',
  CHS_REGISTERED: 'CHS_REGISTERED',
  INFO_UPLOADED: 'INFO_UPLOADED',
  FEE_UPLOADED: 'FEE_UPLOADED',
  PRE_SETTLED: 'PRE_SETTLED',
  SETTLED: 'SETTLED',
  FAILED: 'FAILED',
} as const
export type ChsSettleStatus = (typeof ChsSettleStatus)[keyof typeof ChsSettleStatus]

export type ChsSettleStep =
  | 'CONTEXT'
  | 'REGISTER'
  | 'REGISTER_CANCEL'
  | 'MDRT_INFO'
  | 'FEE_DETAIL'
  | 'FEE_DETAIL_CANCEL'
  | 'PRE_SETTLE'
  | 'SETTLE'
  | 'SETTLE_CANCEL'

/** The assistant's own success code of a settle step ("0"), not the business envelope's 200. */
export const CHS_SUCCESS_CODE = '0'

/** The answer check of a settle step: true when the assistant answered its success code. */
export const chsStepSucceeded = (answer: { code?: unknown } | null | undefined): boolean =>
  answer?.code === CHS_SUCCESS_CODE

export interface ChsSettleContext {
  scene: SettleScene
  registrationId: string
  status: ChsSettleStatus
  currentStep?: ChsSettleStep | ''
  completedSteps: ChsSettleStep[]
  failedStep?: ChsSettleStep | ''
  mdtrtId?: string
  psnNo?: string
  iptOtpNo?: string
  psnInfo?: Record<string, unknown> | null
  chargeId?: string
  chrgBchno?: string
  medfeeSumamt?: number
  setlId?: string
}

/** The fields of one step's request: the registration, its scene and what the step carries. */
export interface ChsStepPayload {
  registrationId?: string | number
  scene?: SettleScene
  psnInfo?: { psnNo?: string; [field: string]: unknown } | null
  iptOtpNo?: string
  chargeId?: string
  setlId?: string
  diseinfo?: unknown[]
  selectedItemIds?: unknown[]
  [field: string]: unknown
}

/** A step's answer fields; the context step answers the whole context. */
export type ChsStepAnswer = Record<string, unknown>

export interface ChsStepResult<T = ChsStepAnswer> {
  code: string
  message: string
  result: T
  failedStep?: string
  completedSteps?: string[]
}

export type ChannelKind = 'MOCK' | 'LOCAL_WS' | 'HIS_BACKEND'

export interface ChsSettleChannel {
  kind: ChannelKind
  context(payload: ChsStepPayload): Promise<ChsStepResult<ChsSettleContext>>
  register(payload: ChsStepPayload): Promise<ChsStepResult>
  registerCancel(payload: ChsStepPayload): Promise<ChsStepResult>
  mdtrtInfoUp(payload: ChsStepPayload): Promise<ChsStepResult>
  feeDetailUp(payload: ChsStepPayload): Promise<ChsStepResult>
  feeDetailUpCancel(payload: ChsStepPayload): Promise<ChsStepResult>
  preSettle(payload: ChsStepPayload): Promise<ChsStepResult>
  settle(payload: ChsStepPayload): Promise<ChsStepResult>
  settleCancel(payload: ChsStepPayload): Promise<ChsStepResult>
  getLastTransport?(): ChsStepTransport | null
}

export interface ChsStepTransport {
  step: ChsSettleStep
  transport: 'WS' | 'HTTP'
  action?: string
  path?: string
  fallbackReason?: string
}

export class ChsPreconditionError extends Error {
  constructor(
    public step: string,
    public expectedStatus: string,
    public actualStatus: string,
  ) {
    super(`医保步骤 ${step} 前置状态不满足：期望 ${expectedStatus}，实际 ${actualStatus}`)
    this.name = 'ChsPreconditionError'
  }
}

export class ChsChannelUnavailableError extends Error {
  constructor(public kind: string) {
    super(`医保通道 ${kind} 尚未注册实现，请检查接入配置`)
    this.name = 'ChsChannelUnavailableError'
  }
}

export class ChsConcurrentStepError extends Error {
  constructor(public step: string) {
    super(`医保步骤 ${step} 正在执行，请等待当前步骤结束`)
    this.name = 'ChsConcurrentStepError'
  }
}

export class ChsSceneMismatchError extends Error {
  constructor(
    public expected: string,
    public actual: string,
  ) {
    super(`医保场景不一致：本地 ${expected}，上下文 ${actual}`)
    this.name = 'ChsSceneMismatchError'
  }
}
