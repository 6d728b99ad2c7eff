import axios, { type AxiosResponse } from 'axios'
import { ElMessage, ElNotification } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/notification/style/css'
import { createJsonInstance } from '@/shell/api/client'
import { router } from '@/shell/router'
import { getSessionItem, SessionKey } from '@/shell/session'
import type { ApiEnvelope, LoginUser, MerchantStore } from '@/shell/types'
import { logRequestError } from '@/shell/utils/logError'
import { succeeded } from '@/shell/utils/feedback'
import { DRG_VIEW_BASE } from '@/drg/settings'
import type { DrgCase } from '@/drg/types'

/**
 * The identity the local view service is sent. It runs on this machine and takes the business
 * token to read the hospital system's cases for the logged-in user; the address is loopback only.
 */
export function drgViewHeaders(): Record<string, string> {
  const headers: Record<string, string> = {}
  const user = getSessionItem<LoginUser>(SessionKey.USER_INFO)
  if (user && typeof user === 'object') {
    if (user.tokenName) headers[user.tokenName] = `${user.tokenPrefix} ${user.token}`
    headers['User-Id'] = String(user.userId)
    headers['Merchant-Id'] = String(user.merchantId)
  }
  const store = getSessionItem<MerchantStore>(SessionKey.MERCHANT_SHOPS)
  if (store && typeof store === 'object') headers['Store-Id'] = String(store.id)
  headers['Client-Id'] = 'merchant'
  headers['Platform'] = 'DRG'
  return headers
}

const instance = createJsonInstance(DRG_VIEW_BASE, drgViewHeaders)

instance.interceptors.response.use(
  (response: AxiosResponse) => {
    const body: unknown = response.data
    const code = body && typeof body === 'object' ? (body as { code?: unknown }).code : undefined
    if (code === 401 || code === 10001) {
      ElNotification({ type: 'error', title: '温馨提示', message: '用户信息过期，请重新登录' })
      setTimeout(() => void router.push('/login'), 3000)
    }
    if (response.headers['content-disposition'] !== undefined) return response
    return body as AxiosResponse
  },
  (error: unknown) => {
    // Method, path and status only: the request configuration carries the login token.
    logRequestError('DRG视图接口请求失败', error)
    if (axios.isAxiosError(error)) {
      const status = error.response?.status
      if (!error.response) {
        ElMessage({
          type: 'error',
          message: '网络异常，请联系管理员 (请检查视图接口服务是否正常启动)',
          duration: 6000,
          showClose: true,
        })
      } else if (status === 500 || status === 502) {
        ElMessage.error('服务异常，请联系管理员')
      }
    }
    return Promise.reject(error)
  },
)

const client = instance as unknown as {
  get<T>(url: string, config?: { params?: Record<string, unknown> }): Promise<ApiEnvelope<T>>
}

export interface DrgViewCaseQuery {
  condition?: string
  startTime?: string
  endTime?: string
  storeName: string
  pageNum: number
  pageSize: number
}

export const getDrgViewState = () => client.get<unknown>('/drg/api/state')
export const getDrgViewCases = (params: DrgViewCaseQuery) =>
  client.get<{ list: DrgCase[]; total: number }>('/drg/api/cases/page', { params: { ...params } })

/** The most cases one data update takes in. */
export const MOST_VIEW_CASES = 5000

/** The page size the view service is asked by: its pages hold at most 300 cases. */
export const VIEW_PAGE_SIZE = 300

/**
 * Every page of the query up to its total (at most MOST_VIEW_CASES cases): the rows and the total the
 * service reported, or the first answer whose code is not 200. A service that answers smaller pages
 * than asked is stepped by the pages it answers, so no row is skipped between them.
 */
export async function fetchAllViewCases(
  query: Omit<DrgViewCaseQuery, 'pageNum' | 'pageSize'>,
  pageSize = VIEW_PAGE_SIZE,
): Promise<{ ok: true; list: DrgCase[]; total: number } | { ok: false; answer: ApiEnvelope<unknown> }> {
  const list: DrgCase[] = []
  let total = 0
  let size = pageSize
  let pageNum = 1
  for (;;) {
    const res = await getDrgViewCases({ ...query, pageNum, pageSize: size })
    if (!succeeded(res)) return { ok: false, answer: res }
    const rows = Array.isArray(res.result?.list) ? res.result.list : []
    total = Number(res.result?.total) || 0
    list.push(...rows)
    if (rows.length === 0 || list.length >= Math.min(total, MOST_VIEW_CASES)) break
    // A short page before the end is the service's own page size: ask by that from here on.
    if (rows.length < size) size = rows.length
    if (list.length % size !== 0) break
    pageNum = list.length / size + 1
  }
  return { ok: true, list: list.slice(0, MOST_VIEW_CASES), total }
}
