// The settle-step channel of one registration and the institution's settlement scene.
export * from '@/insurance/registerMapping/types'
export * from '@/insurance/registerMapping/catalog'
export * from '@/insurance/registerMapping/scene'
export * from '@/insurance/registerMapping/helpers'
export {
  createChsSettleChannel,
  createLocalWsChannel,
  createMockChannel,
  normalizeStepResult,
  SETTLE_STEP_ROUTES,
} from '@/insurance/registerMapping/channel'
export type { MockChannelOptions } from '@/insurance/registerMapping/channel'
export { useChsSettleSteps } from '@/insurance/registerMapping/useChsSettleSteps'
export type { ChsSettleStepsState } from '@/insurance/registerMapping/useChsSettleSteps'
