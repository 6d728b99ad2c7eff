import axios, {
  AxiosHeaders,
  type AxiosInstance,
  type AxiosRequestConfig,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios'
import { ElMessage, ElNotification } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/notification/style/css'
import { router } from '@/shell/router'
import { getSessionItem, SessionKey } from '@/shell/session'
import type { ApiEnvelope, LoginUser, MerchantStore } from '@/shell/types'

/** The business server's base URL, a build setting (config/.env). */
export const BUSINESS_SERVER: string = import.meta.env.TORVANEL_BUSINESS_SERVER || 'http://127.0.0.1:19999'

const MULTIPART = 'multipart/form-data'

/**
 * The identity of the logged-in user and the current institution, read from the session at the
 * moment a request leaves, so that a login, an institution switch or a logout applies at once.
 */
export function identityHeaders(): Record<string, string> {
  const headers: Record<string, string> = {}
  const user = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  if (user && typeof user === 'object') {
    if (user.tokenName) headers[user.tokenName] = `${user.tokenPrefix} ${user.token}`
    headers['User-Id'] = String(user.userId)
    headers['Merchant-Id'] = String(user.merchantId)
    const name = user.nickName || user.realName || user.userName
    if (name) headers['User-Name'] = encodeURIComponent(name)
  }
  const store = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  if (store && typeof store === 'object') headers['Store-Id'] = String(store.id)
  headers['Client-Id'] = 'merchant'
  headers['Platform'] = 'WEB'
  return headers
}

function isMultipart(headers: AxiosHeaders | Record<string, unknown> | undefined): boolean {
  const type = headers instanceof AxiosHeaders ? headers.getContentType() : headers?.['Content-Type']
  return typeof type === 'string' && type.toLowerCase().startsWith(MULTIPART)
}

export interface ApiClient {
  <T = unknown>(config: AxiosRequestConfig): Promise<ApiEnvelope<T>>
  get<T = unknown>(url: string, config?: AxiosRequestConfig): Promise<ApiEnvelope<T>>
  post<T = unknown>(url: string, data?: unknown, config?: AxiosRequestConfig): Promise<ApiEnvelope<T>>
  put<T = unknown>(url: string, data?: unknown, config?: AxiosRequestConfig): Promise<ApiEnvelope<T>>
  delete<T = unknown>(url: string, config?: AxiosRequestConfig): Promise<ApiEnvelope<T>>
  defaults: typeof axios.defaults
}

/**
 * An axios instance that sends JSON (a form as it is) and sets `headers()` on every request as it
 * leaves; each client adds its own answer handling.
 */
export function createJsonInstance(baseURL: string, headers: () => Record<string, string>): AxiosInstance {
  const instance = axios.create({
    baseURL,
    timeout: 180_000,
    headers: { 'Content-Type': 'application/json' },
    transformRequest: [
      (data: unknown, headers: AxiosHeaders) => {
        // A form goes out as it is (the browser writes the multipart boundary); everything else as JSON.
        if (isMultipart(headers)) return data
        if (data === undefined) return undefined
        return JSON.stringify(data)
      },
    ],
  })
  instance.interceptors.request.use((config: InternalAxiosRequestConfig) => {
    for (const [name, value] of Object.entries(headers())) config.headers.set(name, value)
    return config
  })
  return instance
}

const instance = createJsonInstance(BUSINESS_SERVER, identityHeaders)

instance.interceptors.response.use(
  (response: AxiosResponse) => {
    const body: unknown = response.data
    if (body && typeof body === 'object' && (body as { code?: unknown }).code === 401) {
      // The session is left as it is: the next login overwrites what it writes.
      ElNotification({ type: 'error', title: '温馨提示', message: '用户信息过期，请重新登录' })
      setTimeout(() => void router.push('/login'), 3000)
    }
    if (response.headers['content-disposition'] !== undefined) return response
    // The client resolves with the envelope itself (its ApiClient type says so), not axios' response.
    return body as AxiosResponse
  },
  (error: unknown) => {
    if (axios.isAxiosError(error) && error.response?.status === 502) {
      ElMessage.error('服务异常，请联系管理员')
    }
    return Promise.reject(error)
  },
)

/** The business-server client: resolves with the envelope, or the whole response for a download. */
export const apiClient = instance as unknown as ApiClient

/** The same call, passed through; most API modules use this. */
export function request<T = unknown>(config: AxiosRequestConfig): Promise<ApiEnvelope<T>> {
  return apiClient<T>(config)
}

export type UploadFolder =
  'avatar' | 'userAvatar' | 'IDCard' | 'certification' | 'merchant' | 'paymentVoucher'

/** Stores one file; the form carries `file` and `folder`, and `result` is the stored file's URL. */
export function uploadFile(form: FormData): Promise<ApiEnvelope<string>> {
  return request<string>({
    url: '/upload/monofile',
    method: 'post',
    data: form,
    headers: { 'Content-Type': MULTIPART },
  })
}
