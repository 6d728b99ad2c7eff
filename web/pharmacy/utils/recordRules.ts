// The record editor's field checks, each answering the message of the first thing wrong (or nothing).
// A check applies only while its field is shown; the editor leaves hidden fields out of the form.
import type { GoodsRecord } from '@/pharmacy/types'
import { isChineseMedicine, isSet } from '@/pharmacy/utils/unitModel'

export { unitFieldError, maxUnitFieldError, maxConversionFieldError } from '@/pharmacy/utils/unitModel'

/** 含量, or 剂量 for herbal pieces and formula granules. */
export const contentWord = (projectType: unknown): string =>
  isChineseMedicine(projectType) ? '剂量' : '含量'

export function contentError(r: GoodsRecord, inventoryDetail = false): string | undefined {
  if (inventoryDetail) return undefined
  const word = contentWord(r.projectType)
  if (!isSet(r.content)) return `请输入${word}`
  if (!isSet(r.contentUnit)) return `请选择${word}单位`
  return undefined
}

export function retailPriceError(r: GoodsRecord): string | undefined {
  if (!isSet(r.retailPrice)) return '请输入单价'
  if (!isSet(r.unit)) return '请选择单价单位'
  return undefined
}

export function minConversionError(r: GoodsRecord): string | undefined {
  if (!isSet(r.minConversion)) return '请输入最小包装数量'
  if (!isSet(r.minUnit)) return '请选择最小包装数量单位'
  return undefined
}
