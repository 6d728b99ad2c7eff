// The chronic-disease drug service of the business server (paths without an area prefix); every
// call resolves with the envelope.
import { request } from '@/shell/api/client'

type Payload = Record<string, unknown>

const post = (path: string, data: Payload) =>
  request({ url: `/chronicDisease/drugDetail/${path}`, method: 'post', data })

export const chronicRxUpload = (data: Payload) => post('rxUpload', data)
export const chronicRepeatedTrace = (data: Payload) => post('repeatedTrace', data)
export const chronicSettle = (data: Payload) => post('settle', data)
export const chronicTraceCodeUpload = (data: Payload) => post('traceCodeUpload', data)
export const chronicRxRemove = (data: Payload) => post('rxRemove', data)
