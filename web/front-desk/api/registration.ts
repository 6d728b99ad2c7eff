// The outpatient registrations of the institution on the business server, and the cashier's 登记.
import { request } from '@/shell/api/client'
import type { PageResult } from '@/shell/types'
import type { Registration, RegistrationPageQuery, RegistrationRow } from '@/front-desk/types'
import { succeeded } from '@/shell/utils/feedback'

const BASE = '/outpatient-api/v1/patient/registration'

// Ids go into the path: percent-encoded, so no id can name another route.
const pathOf = (id: string | number) => encodeURIComponent(String(id))

export const getRegistrationPage = (params: RegistrationPageQuery) =>
  request<PageResult<RegistrationRow>>({ url: `${BASE}/page`, method: 'get', params })

/** The registration form; an answer without an agent gets an empty one. */
export async function getRegistrationInfo(id: string | number) {
  const res = await request<Registration>({ url: `${BASE}/${pathOf(id)}`, method: 'get' })
  if (succeeded(res) && res.result && typeof res.result === 'object' && !res.result.agent)
    res.result.agent = {}
  return res
}

/** The answer's `result.id` is the saved registration's. */
export const saveRegistration = (data: unknown) =>
  request<RegistrationRow>({ url: `${BASE}/save`, method: 'post', data })

export const updateRegistration = (data: Registration) =>
  request({ url: `${BASE}/update`, method: 'post', data })

export const cancelRegistration = (id: string | number) =>
  request({ url: `${BASE}/cancel/${pathOf(id)}`, method: 'post' })

/** The doctor's queue. */
export const getRegistrationList = (params?: Record<string, unknown>) =>
  request<RegistrationRow[]>({ url: `${BASE}/list`, method: 'get', params })

/** The cashier's 登记: the patient, the registration and an empty bill in one. */
export const storeCharge = (data: unknown) =>
  request<Record<string, unknown>>({ url: '/charge-api/v1/charge/store', method: 'post', data })
