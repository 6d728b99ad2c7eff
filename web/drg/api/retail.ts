import { DRG_VIEW_BASE } from '@/drg/settings'
import { succeeded } from '@/shell/utils/feedback'
import type { ApiEnvelope } from '@/shell/types'

// The retail orders an outside dispensing system recorded, as the DRG view service pages them.

export interface DrgRetailQuery {
  pageNum: number
  pageSize: number
  /** "YYYY-MM-DD HH:mm:ss" */
  startTime: string
  endTime: string
}

export interface DrgRetailPage {
  list: Record<string, unknown>[]
  total: number
}

/** One page; rejects on a failed request, an HTTP status other than success or a code other than 200. */
export async function getDrgRetailPage(query: DrgRetailQuery): Promise<DrgRetailPage> {
  const params = new URLSearchParams(
    Object.entries(query).map(([k, v]) => [k, String(v)] as [string, string]),
  )
  const res = await fetch(`${DRG_VIEW_BASE}/drg/api/retail/page?${params.toString()}`)
  if (!res.ok) throw new Error(`DRG view service answered HTTP ${res.status}`)
  const body = (await res.json()) as ApiEnvelope<Partial<DrgRetailPage>>
  if (!succeeded(body))
    throw new Error(body?.message || `DRG view service answered code ${String(body?.code)}`)
  return {
    list: Array.isArray(body.result?.list) ? body.result.list : [],
    total: Number(body.result?.total) || 0,
  }
}
