import { request } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'
import type { Ward, WardBed, WardRoom } from '@/inpatient/types'

// The wards, rooms and beds of the institution. Every call resolves with the envelope; the caller
// checks the answer.

const BASE = '/inpatient-api/v1/inpatient'
type Query = Record<string, unknown>

export const getWardPage = (params: Query) =>
  request<PageResult<Ward>>({ url: `${BASE}/ward/page`, method: 'get', params })

/** Every ward, or those the query picks (the ward stations send {status: 1}). */
export const getWardList = (params?: Query) =>
  request<Ward[]>({ url: `${BASE}/ward/list`, method: 'get', params })

export const saveWard = (data: Ward) => request({ url: `${BASE}/ward/save`, method: 'post', data })

export const updateWard = (data: Ward) => request({ url: `${BASE}/ward/update`, method: 'post', data })

export const getWardRoomPage = (params: Query) =>
  request<PageResult<WardRoom>>({ url: `${BASE}/wardRoom/page`, method: 'get', params })

/** One room with its beds. */
export const getWardRoom = (id: string | number) =>
  request<WardRoom>({ url: `${BASE}/wardRoom/${encodeURIComponent(String(id))}`, method: 'get' })

/** A room is saved with its whole bed list. */
export const saveWardRoom = (data: WardRoom) =>
  request({ url: `${BASE}/wardRoom/save`, method: 'post', data })

export const updateWardRoom = (data: WardRoom) =>
  request({ url: `${BASE}/wardRoom/update`, method: 'post', data })

/** The body is a list holding the room's id. */
export const deleteWardRoom = (ids: (string | number)[]) =>
  request({ url: `${BASE}/wardRoom/delete`, method: 'post', data: ids })

export const getWardBedPage = (params: Query) =>
  request<PageResult<WardBed>>({ url: `${BASE}/wardBed/page`, method: 'get', params })
