// The unit model of a drug record: its invariants and the texts every screen shows for it.
// A record counts in three units: minConversion minUnits make one unit (which carries the prices) and
// maxConversion units make one maxUnit, the optional big package.
import { formatDrugSpec } from '@/inpatient/utils/format'
import { parseDecimal, compare } from '@/shell/utils/money'
import { ChineseMedicineTypes, WesternMedicineTypes, type GoodsRecord } from '@/pharmacy/types'

export { formatDrugSpec }

type UnitFields = Pick<GoodsRecord, 'minConversion' | 'minUnit' | 'unit' | 'maxConversion' | 'maxUnit'>

/** Set: neither null, undefined nor blank text. */
export const isSet = (v: unknown): boolean => v !== null && v !== undefined && String(v).trim() !== ''

const text = (v: unknown): string => (isSet(v) ? String(v) : '')

/**
 * Loose equality of two field values: two numbers or numeric texts are equal by value ("1", 1 and
 * "1.0" alike), anything else by its text. Unlike `==`, an empty text is not equal to 0.
 */
export function looseEqual(a: unknown, b: unknown): boolean {
  if (!isSet(a) || !isSet(b)) return !isSet(a) && !isSet(b)
  const x = parseDecimal(a)
  const y = parseDecimal(b)
  if (x && y) return compare(x, y) === 0
  return String(a).trim() === String(b).trim()
}

const isOne = (v: unknown) => looseEqual(v, 1)

export const UNIT_PAIR_RULES = [
  {
    field: 'unit',
    broken: (r: UnitFields) => looseEqual(r.unit, r.minUnit) && !isOne(r.minConversion),
    message: '小包装单位不能最小包装数量单位相同',
  },
  {
    field: 'unit',
    broken: (r: UnitFields) => looseEqual(r.unit, r.maxUnit) && !isOne(r.maxConversion),
    message: '小包装单位不能与大包装单位相同',
  },
  {
    field: 'maxUnit',
    broken: (r: UnitFields) =>
      isSet(r.maxUnit) &&
      looseEqual(r.maxUnit, r.minUnit) &&
      !isOne(r.minConversion) &&
      !isOne(r.maxConversion),
    message: '大包装单位不能与最小包装数量单位相同',
  },
  {
    field: 'maxUnit',
    broken: (r: UnitFields) => isSet(r.maxUnit) && looseEqual(r.maxUnit, r.unit) && !isOne(r.maxConversion),
    message: '大包装单位不能与小包装单位相同',
  },
] as const

/** The message of the first broken unit-pair rule (of one field, or of all four in order). */
export function unitPairError(record: UnitFields, field?: 'unit' | 'maxUnit'): string | undefined {
  return UNIT_PAIR_RULES.find((rule) => (!field || rule.field === field) && rule.broken(record))?.message
}

/** The unit field's rule: set, then unit-pair rules 1 and 2. */
export function unitFieldError(record: UnitFields): string | undefined {
  if (!isSet(record.unit)) return '请选择小包装单位'
  return unitPairError(record, 'unit')
}

/** The maxUnit field's rule: unit-pair rules 3 and 4, then a big package needs its conversion. */
export function maxUnitFieldError(record: UnitFields): string | undefined {
  const pair = unitPairError(record, 'maxUnit')
  if (pair) return pair
  if (isSet(record.maxUnit) && !isSet(record.maxConversion)) return '请输入大包装换算系数'
  return undefined
}

/** The maxConversion field's rule: a conversion needs its big package. */
export function maxConversionFieldError(record: UnitFields): string | undefined {
  return isSet(record.maxConversion) && !isSet(record.maxUnit) ? '请选择大包装单位' : undefined
}

/** 包装规格 of the basic-data list: "10片/20盒/箱" with a big package conversion, else "10片/盒". */
export function listPackingText(r: UnitFields): string {
  if (isSet(r.maxConversion)) {
    return `${text(r.minConversion)}${text(r.minUnit)}/${text(r.maxConversion)}${text(r.unit)}/${text(r.maxUnit)}`
  }
  return `${text(r.minConversion)}${text(r.minUnit)}/${text(r.unit)}`
}

/** 包装规格 of the stock documents: "10片*1盒", with a big package "10片*20盒*箱". */
export function formatPackingSpec(r: UnitFields): string {
  const conversion = isSet(r.maxConversion) ? text(r.maxConversion) : '1'
  const base = `${text(r.minConversion)}${text(r.minUnit)}*${conversion}${text(r.unit)}`
  return isSet(r.maxUnit) ? `${base}*${text(r.maxUnit)}` : base
}

type PriceFields = Pick<
  GoodsRecord,
  'retailPrice' | 'unit' | 'split' | 'splitPrice' | 'minUnit' | 'defaultDosage'
>

/** 售价: the price as it is sent, then " / " and the unit: "12.5 / 盒", "12.25 / 盒". */
export const retailPriceText = (r: PriceFields): string =>
  isSet(r.retailPrice) ? `${text(r.retailPrice)} / ${text(r.unit)}` : ''

/** What the basic-data page shows for a record that is not sold by minUnit. */
export const NO_SPLIT_BASIC = '不可拆零'
/** What the stock pages show for it. */
export const NO_SPLIT_STOCK = '不支持拆零'

export const isSplit = (r: Pick<GoodsRecord, 'split'>): boolean => looseEqual(r.split, 1)

/** 拆零售价: " 1.5/片" (the price as it is sent), or `refused` when the record is not sold by minUnit. */
export function splitPriceText(r: PriceFields, refused: string = NO_SPLIT_BASIC): string {
  if (!isSplit(r)) return refused
  return ` ${text(r.splitPrice)}/${text(r.minUnit)}`
}

/** 默认用量: "2片", empty without a default dose. */
export const defaultDoseText = (r: PriceFields): string =>
  isSet(r.defaultDosage) ? `${text(r.defaultDosage)}${text(r.minUnit)}` : ''

export const isChineseMedicine = (projectType: unknown): boolean =>
  (ChineseMedicineTypes as readonly unknown[]).includes(projectType)

/** Western and patent medicines carry the prescription, controlled and antibacterial classes. */
export const takesDrugClasses = (projectType: unknown): boolean =>
  (WesternMedicineTypes as readonly unknown[]).includes(projectType)

/** Width of a unit select sized to its text: 14px a CJK character, 8px any other, plus 36, in 64-200. */
export function unitSelectWidth(unit: unknown): number {
  const shown = isSet(unit) ? String(unit) : '单位'
  let width = 36
  for (const ch of shown) width += /[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef]/.test(ch) ? 14 : 8
  return Math.min(200, Math.max(64, width))
}
