// The request helpers of the stock documents' calls: a list call sends its object as query
// parameters, a save as the JSON body, a delete the id as a query parameter. Every call resolves
// with the envelope.
import { apiClient } from '@/shell/api/client'
import type { Id } from '@/shell/types'

export type Query = Record<string, unknown>
export type Body = Record<string, unknown>

export const get = <T>(url: string, params?: Query) => apiClient.get<T>(url, { params })
export const post = <T = unknown>(url: string, data?: unknown) => apiClient.post<T>(url, data)
export const postWithId = (url: string, id: Id) => apiClient.post(url, undefined, { params: { id } })
