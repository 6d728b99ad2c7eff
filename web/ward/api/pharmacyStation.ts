// The inpatient pharmacy station's calls of the business server that the ward tree makes in its
// pharmacy mode. The call hands the envelope back unchanged; the tree checks the answer.
import { request } from '@/shell/api/client'

const PHARMACY = '/inpatient-api/v1/inpatient/pharmacyStation'

/** The tree request of the pharmacy station: each member left out when it is not set. */
export interface PharmacyTreeQuery {
  detail?: string
  deptId?: number
  /** one ward as a number, several as a list */
  wardId?: number | number[]
  pharmacyId?: number
  isWaitAudit: boolean
  executeStatus?: number
  executeDate: string
}

/** A ward of the answer with its patients (a patient may leave out its ward's name). */
export interface PharmacyTreeWard {
  wardName?: string
  children?: Record<string, unknown>[]
  [field: string]: unknown
}

export const getPharmacyStationTree = (data: PharmacyTreeQuery) =>
  request<PharmacyTreeWard[]>({ url: `${PHARMACY}/treePharmacyStation`, method: 'post', data })
