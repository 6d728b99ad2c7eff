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

export const CHS_SUCCESS_CODE = '0'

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
  psnInfo?: Record<string, any> | null
  chargeId?: string
  chrgBchno?: string
  medfeeSumamt?: number
  setlId?: string
}

export interface ChsStepResult<T = any> {
  code: string
  message: string
  result: T
  failedStep?: string
  completedSteps?: string[]
}

export type ChannelKind = 'MOCK' | 'LOCAL_WS' | 'HIS_BACKEND'

export interface ChsSettleChannel {
  kind: ChannelKind
  context(payload: any): Promise<ChsStepResult>
  register(payload: any): Promise<ChsStepResult>
  registerCancel(payload: any): Promise<ChsStepResult>
  mdtrtInfoUp(payload: any): Promise<ChsStepResult>
  feeDetailUp(payload: any): Promise<ChsStepResult>
  feeDetailUpCancel(payload: any): Promise<ChsStepResult>
  preSettle(payload: any): Promise<ChsStepResult>
  settle(payload: any): Promise<ChsStepResult>
  settleCancel(payload: any): Promise<ChsStepResult>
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
