import { request } from '@/shell/api/client'

/** One dictionary entry as the business server returns it. */
export interface DictItem {
  value: string | number
  text: string
  dictId?: string | number
  [field: string]: unknown
}

/** Entries of the general dictionary (codes such as "DW", "ZC", "PAYMENT_TYPE"). */
export const getDictItems = (code: string) =>
  request<DictItem[]>({ url: `/dict-api/v1/dict/items/${encodeURIComponent(code)}`, method: 'get' })

/** Entries of the insurance dictionary (codes such as "INSUTYPE", "MED_TYPE", "GEND"). */
export const getMedicalDictItems = (code: string) =>
  request<DictItem[]>({ url: `/dict-api/v1/medical/items/${encodeURIComponent(code)}`, method: 'get' })
