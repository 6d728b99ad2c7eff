// The step runner of one owner: one step at a time, the scene stamped on every payload, and the
// failed step and the completed steps kept for the screen.
import { reactive } from 'vue'
import { getSettleScene } from '@/insurance/registerMapping/scene'
import {
  ChsConcurrentStepError,
  ChsSceneMismatchError,
  chsStepSucceeded,
  type ChsSettleChannel,
  type ChsSettleContext,
  type ChsStepPayload,
  type ChsStepResult,
} from '@/insurance/registerMapping/types'

type Op = Exclude<keyof ChsSettleChannel, 'kind' | 'getLastTransport'>

const STEP_OF: Record<Op, string> = {
  context: 'CONTEXT',
  register: 'REGISTER',
  registerCancel: 'REGISTER_CANCEL',
  mdtrtInfoUp: 'MDRT_INFO',
  feeDetailUp: 'FEE_DETAIL',
  feeDetailUpCancel: 'FEE_DETAIL_CANCEL',
  preSettle: 'PRE_SETTLE',
  settle: 'SETTLE',
  settleCancel: 'SETTLE_CANCEL',
}

export interface ChsSettleStepsState {
  pending: boolean
  runningStep: string
  isIdle: boolean
  lastError: unknown
  lastFailedStep: string
  completedSteps: string[]
  lastContext: ChsSettleContext | null
}

export function useChsSettleSteps({ channel }: { channel: ChsSettleChannel }) {
  const state = reactive<ChsSettleStepsState>({
    pending: false,
    runningStep: '',
    isIdle: true,
    lastError: null,
    lastFailedStep: '',
    completedSteps: [],
    lastContext: null,
  })

  async function runStep(op: Op, payload: ChsStepPayload = {}): Promise<ChsStepResult> {
    const step = STEP_OF[op]
    const scene = getSettleScene()
    const withSceneSet = { ...payload, scene }
    if (state.pending) throw new ChsConcurrentStepError(step)
    state.pending = true
    state.isIdle = false
    state.runningStep = step
    state.lastError = null
    try {
      const result: ChsStepResult<unknown> = await channel[op](withSceneSet)
      if (chsStepSucceeded(result)) {
        state.lastFailedStep = ''
        if (op === 'context' && result.result && typeof result.result === 'object') {
          // An assistant may leave out fields of the context: each is checked before it is kept.
          const context = result.result as Partial<ChsSettleContext>
          const answered = context.scene
          if (answered && answered !== scene) throw new ChsSceneMismatchError(scene, answered)
          state.lastContext = context as ChsSettleContext
          state.completedSteps = Array.isArray(context.completedSteps) ? context.completedSteps : []
          state.lastFailedStep = context.failedStep ? String(context.failedStep) : ''
        }
      } else {
        state.lastFailedStep = result.failedStep || step
        state.completedSteps = result.completedSteps ?? []
      }
      return result as ChsStepResult
    } catch (e) {
      state.lastError = e
      state.lastFailedStep = step
      throw e
    } finally {
      state.pending = false
      state.isIdle = true
      state.runningStep = ''
    }
  }

  const op =
    (name: Op) =>
    (payload?: ChsStepPayload): Promise<ChsStepResult> =>
      runStep(name, payload)
  return {
    state,
    context: op('context'),
    register: op('register'),
    registerCancel: op('registerCancel'),
    mdtrtInfoUp: op('mdtrtInfoUp'),
    feeDetailUp: op('feeDetailUp'),
    feeDetailUpCancel: op('feeDetailUpCancel'),
    preSettle: op('preSettle'),
    settle: op('settle'),
    settleCancel: op('settleCancel'),
  }
}
