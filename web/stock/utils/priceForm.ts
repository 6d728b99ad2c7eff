// The price change of a batch: the form starts at the batch's current prices, each price must be a
// number not below 0 and below ten million with at most four decimals, and only a price that
// changed is sent, so that an untouched field can never blank a price.
import { toText } from '@/shell/utils/format'
import { compare, parseDecimal } from '@/shell/utils/money'
import type { FormItemRule } from 'element-plus'

export interface PricedBatch {
  id?: unknown
  retailPrice?: unknown
  splitPrice?: unknown
  split?: unknown
}

export interface PriceForm {
  retailPrice: string
  splitPrice: string
}

const asText = (v: unknown): string => toText(v).trim()

/** The batch may be sold by its smallest unit, so it has a split price. */
export const splitAllowed = (batch: PricedBatch): boolean => String(batch.split) === '1'

export const presetPriceForm = (batch: PricedBatch): PriceForm => ({
  retailPrice: asText(batch.retailPrice),
  splitPrice: splitAllowed(batch) ? asText(batch.splitPrice) : '',
})

// Below ten million yuan, the bound of a unit price the server keeps amounts exact with.
const PRICE = /^\d{1,7}(\.\d{1,4})?$/

/** The message of a price text that may not be sent; null when it is good. */
export function priceProblem(text: string, label: string): string | null {
  const t = text.trim()
  if (t === '') return `请输入${label}`
  if (!PRICE.test(t)) return `${label}须为不小于0的数字`
  return null
}

function rule(label: string): FormItemRule {
  return {
    required: true,
    trigger: 'blur',
    validator: (_rule, value: unknown, callback: (error?: Error) => void) => {
      const problem = priceProblem(asText(value), label)
      if (problem) callback(new Error(problem))
      else callback()
    },
  }
}

/** The form rules; the split price only when the batch has one. */
export const priceRules = (batch: PricedBatch): Record<string, FormItemRule[]> => ({
  retailPrice: [rule('新零售价')],
  ...(splitAllowed(batch) ? { splitPrice: [rule('新拆零售价')] } : {}),
})

const differs = (text: string, current: unknown): boolean => {
  const now = parseDecimal(asText(current))
  const next = parseDecimal(text.trim())
  return !now || !next || compare(now, next) !== 0
}

/**
 * What the change sends: the batch id and each price that differs from the current one (the split
 * price only when the batch has one); null when nothing changed. The form is taken as valid.
 */
export function changedPrices(
  batch: PricedBatch,
  form: PriceForm,
): { id: unknown; retailPrice?: string; splitPrice?: string } | null {
  const out: { id: unknown; retailPrice?: string; splitPrice?: string } = { id: batch.id }
  if (differs(form.retailPrice, batch.retailPrice)) out.retailPrice = form.retailPrice.trim()
  if (splitAllowed(batch) && differs(form.splitPrice, batch.splitPrice))
    out.splitPrice = form.splitPrice.trim()
  return out.retailPrice === undefined && out.splitPrice === undefined ? null : out
}
