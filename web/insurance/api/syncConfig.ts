// Pushes the current institution's insurance settings to the assistant: over the socket first,
// then over HTTP. One sync per institution at a time.
import { toText } from '@/shell/utils/format'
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

export function buildChsConfigPayload(): ChsConfigPayload {
  const storeValue = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  const userValue = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  const store: Partial<MerchantStore> = storeValue && typeof storeValue === 'object' ? storeValue : {}
  const user: Partial<LoginUser> = userValue && typeof userValue === 'object' ? userValue : {}
  return {
    storeId: toText(store.id),
    merchantId: toText(store.merchantId ?? user.merchantId),
    userId: toText(user.userId),
    userName: toText(user.userName),
    chsCode: toText(user.userInfo?.chsCode || user.chsCode),
    mechanismNumber: toText(store.mechanismNumber),
    mechanismName: toText(store.mechanismName),
    medicalName: toText(store.medicalName || store.organizationName),
    medicalType: toText(store.medicalType),
    regionalNumber: toText(store.regionalNumber),
    medicalIp: toText(store.medicalIp),
    medical: toText(store.medical),
    localClearingHouseCode: toText(store.localClearingHouseCode),
    organizationType: toText(store.organizationType),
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
