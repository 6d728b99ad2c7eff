// Pushes the current institution's insurance settings to the assistant: over the socket first,
// then over HTTP. One sync per institution at a time.
import { getSessionItem, SessionKey } from '@/shell/session'
import type { LoginUser, MerchantStore } from '@/shell/types'
import { chsHttpClient } from '@/insurance/api/chsHttpClient'
import { sendChsAtomic } from '@/insurance/api/medicalWS'
import { succeeded } from '@/shell/utils/feedback'

export interface ChsConfigPayload {
  storeId: string
  merchantId: string
  userId: string
  userName: string
  chsCode: string
  mechanismNumber: string
  mechanismName: string
  medicalName: string
  medicalType: string
  regionalNumber: string
  medicalIp: string
  medical: string
  localClearingHouseCode: string
  organizationType: string
}

const text = (v: unknown): string => (v === undefined || v === null ? '' : String(v))

export function buildChsConfigPayload(): ChsConfigPayload {
  const storeValue = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  const userValue = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  const store: Partial<MerchantStore> = storeValue && typeof storeValue === 'object' ? storeValue : {}
  const user: Partial<LoginUser> = userValue && typeof userValue === 'object' ? userValue : {}
  return {
    storeId: text(store.id),
    merchantId: text(store.merchantId ?? user.merchantId),
    userId: text(user.userId),
    userName: text(user.userName),
    chsCode: text(user.userInfo?.chsCode || user.chsCode),
    mechanismNumber: text(store.mechanismNumber),
    mechanismName: text(store.mechanismName),
    medicalName: text(store.medicalName || store.organizationName),
    medicalType: text(store.medicalType),
    regionalNumber: text(store.regionalNumber),
    medicalIp: text(store.medicalIp),
    medical: text(store.medical),
    localClearingHouseCode: text(store.localClearingHouseCode),
    organizationType: text(store.organizationType),
  }
}

const inFlight = new Map<string, Promise<boolean>>()

export function syncChsConfig(): Promise<boolean> {
  const payload = buildChsConfigPayload()
  if (!payload.storeId) return Promise.resolve(false)
  const running = inFlight.get(payload.storeId)
  if (running) return running
  const run = (async () => {
    try {
      await sendChsAtomic('syncConfig', payload)
      return true
    } catch {
      try {
        const answer = await chsHttpClient.post('/chs/api/config/sync', payload)
        return succeeded(answer)
      } catch {
        return false
      }
    }
  })()
  inFlight.set(payload.storeId, run)
  const drop = () => {
    if (inFlight.get(payload.storeId) === run) inFlight.delete(payload.storeId)
  }
  run.then(drop, drop)
  return run
}
