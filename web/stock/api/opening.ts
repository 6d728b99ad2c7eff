// The opening-stock documents and the platform's record of a scanned code on their lines.
import { get, post, postWithId, type Query, type Body } from '@/stock/api/requests'
import type { PageResult, Id } from '@/shell/types'
import type { OpeningDocument, TraceCodeEntry } from '@/stock/types'

export const getOpeningPage = (params: Query) =>
  get<PageResult<OpeningDocument>>('/goods-api/v1/stock/initial/page', params)
export const getOpening = (id: Id) =>
  get<OpeningDocument>(`/goods-api/v1/stock/initial/${encodeURIComponent(String(id))}`)
export const saveOpening = (data: OpeningDocument) => post('/goods-api/v1/stock/initial/save', data)
export const updateOpening = (data: OpeningDocument) => post('/goods-api/v1/stock/initial/update', data)
export const submitOpening = (data: OpeningDocument) => post('/goods-api/v1/stock/initial/submit', data)
export const auditOpening = (data: { id: Id; status: number; auditRemark?: string }) =>
  post('/goods-api/v1/stock/initial/audit', data)
export const deleteOpening = (id: Id) => postWithId('/goods-api/v1/stock/initial/delete', id)
/** The platform's record of a scanned code for an opening-stock line. */
export const resolveOpeningTraceCode = (data: Body) =>
  post<TraceCodeEntry | Record<string, unknown> | null>(
    '/goods-api/v1/codeTrust/stockInitial/traceCode/resolve',
    data,
  )
