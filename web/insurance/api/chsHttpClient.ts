import axios, { type AxiosResponse } from 'axios'
import { ElMessage, ElNotification } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/notification/style/css'
import { BUSINESS_SERVER, createJsonInstance } from '@/shell/api/client'
import { router } from '@/shell/router'
import { getSessionItem, SessionKey } from '@/shell/session'
import type { ApiClient } from '@/shell/api/client'
import type { LoginUser, MerchantStore } from '@/shell/types'
import { CHS_HTTP_BASE } from '@/insurance/settings'
import { maskForLog } from '@/insurance/utils/mask'

/** Body codes that mean the login behind the assistant's call has expired. */
export const LOGIN_EXPIRED_CODES = [401, 10001]

export function isLoginExpiredCode(code: unknown): boolean {
  return LOGIN_EXPIRED_CODES.includes(Number(code))
}

/** The headers of every assistant call, read from the session when the request leaves. */
export function chsHeaders(): Record<string, string> {
  const headers: Record<string, string> = {}
  const user = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  if (user && typeof user === 'object') {
    // A login that names no token header sends none, rather than one called "undefined".
    if (user.tokenName) headers[user.tokenName] = `${user.tokenPrefix} ${user.token}`
    headers['User-Id'] = String(user.userId)
    headers['Merchant-Id'] = String(user.merchantId)
  }
  const store = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  if (store && typeof store === 'object' && store.id !== undefined && store.id !== null) {
    headers['Store-Id'] = String(store.id)
  }
  const merchantStoreId = getSessionItem<string | number>(SessionKey.MERCHANT_STORE_ID)
  if (merchantStoreId !== null && merchantStoreId !== false && merchantStoreId !== '') {
    headers['Merchant-Store-Id'] = String(merchantStoreId)
  }
  const admdvs = getSessionItem<string | number>(SessionKey.INSUPLC_ADMDVS)
  if (admdvs !== null && admdvs !== false && admdvs !== '') headers['Insuplc-Admdvs'] = String(admdvs)
  headers['Base-Url'] = BUSINESS_SERVER
  headers['Client-Id'] = 'merchant'
  headers['Platform'] = 'CHS'
  return headers
}

const instance = createJsonInstance(CHS_HTTP_BASE, chsHeaders)

instance.interceptors.response.use(
  (response: AxiosResponse) => {
    const body: unknown = response.data
    if (body && typeof body === 'object' && isLoginExpiredCode((body as { code?: unknown }).code)) {
      // The session stays: the next login overwrites it.
      ElNotification({ type: 'error', title: '温馨提示', message: '用户信息过期，请重新登录' })
      setTimeout(() => void router.push('/login'), 3000)
    }
    if (response.headers['content-disposition'] !== undefined) return response
    // The client resolves with the envelope itself (its ApiClient type says so), not axios' response.
    return body as AxiosResponse
  },
  (error: unknown) => {
    // The request carried insurance identifiers: the console gets the failure, not the body.
    if (axios.isAxiosError(error)) {
      console.error('【医保-助手请求失败】', error.config?.url ?? '', error.message)
      if (error.response) {
        console.error('error.response:', {
          status: error.response.status,
          data: maskForLog(error.response.data),
        })
        const status = error.response.status
        if (status === 500 || status === 502) ElMessage.error('医保服务异常，请联系管理员')
      }
    } else {
      console.error('【医保-助手请求失败】', error)
    }
    return Promise.reject(error)
  },
)

/** The settlement assistant's HTTP client: resolves with the envelope, or the whole response for a file. */
export const chsHttpClient = instance as unknown as ApiClient
export default chsHttpClient
