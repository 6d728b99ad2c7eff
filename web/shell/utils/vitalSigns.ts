// The vital-sign rules and input cleaners every form that takes vital signs uses (the outpatient
// record, the ward's patient panel, the temperature records), so a value passes or fails alike
// wherever it is typed.
import type { FormItemRule } from 'element-plus'
import { parseDecimal, round, toPlainText } from '@/shell/utils/money'

interface Range {
  min: number
  max: number
  message: string
}

export const VITAL_SIGN_RANGES = {
  temperature: { min: 13.7, max: 46.5, message: '体温范围：13.7-46.5℃' },
  pulse: { min: 60, max: 160, message: '脉搏范围：60-160次/分钟' },
  breathing: { min: 16, max: 60, message: '呼吸范围：16-60次/分钟' },
  weight: { min: 0, max: 500, message: '体重范围：0-500kg' },
  bloodPressure: { min: 30, max: 180, message: '血压范围：30-180mmHg' },
} as const satisfies Record<string, Range>

const isEmpty = (v: unknown) => v === null || v === undefined || String(v).trim() === ''

/** The range's message when the value is set and outside it (or no number), else "". */
function outside(value: unknown, range: Range): string {
  if (isEmpty(value)) return ''
  const n = Number(value)
  return Number.isFinite(n) && n >= range.min && n <= range.max ? '' : range.message
}

function rule(check: (value: unknown) => string): FormItemRule[] {
  return [
    {
      trigger: ['blur', 'change'],
      validator: (_rule, value, callback) => {
        const message = check(value)
        callback(message ? new Error(message) : undefined)
      },
    },
  ]
}

export interface VitalSignRuleOptions {
  /** The form's field of the breathing rate ("breathing" unless given). */
  breathingKey?: string
  /** One rule on minMmHg for the pair, the diastolic value read through getDiastolic. */
  combinedBloodPressure?: boolean
  getDiastolic?: () => unknown
}

/** The form rules of the vital signs; an empty value always passes. */
export function createVitalSignRules(options: VitalSignRuleOptions = {}): Record<string, FormItemRule[]> {
  const r = VITAL_SIGN_RANGES
  const rules: Record<string, FormItemRule[]> = {
    temperature: rule((v) => outside(v, r.temperature)),
    pulse: rule((v) => outside(v, r.pulse)),
    [options.breathingKey ?? 'breathing']: rule((v) => outside(v, r.breathing)),
    weight: rule((v) => outside(v, r.weight)),
  }
  if (options.combinedBloodPressure) {
    rules.minMmHg = rule((v) => {
      const messages = [outside(v, r.bloodPressure), outside(options.getDiastolic?.(), r.bloodPressure)]
      return [...new Set(messages.filter(Boolean))].join('；')
    })
  } else {
    rules.systolicPressure = rule((v) => outside(v, r.bloodPressure))
    rules.diastolicPressure = rule((v) => outside(v, r.bloodPressure))
  }
  return rules
}

/**
 * A decimal as it is typed: digits and the first point, a leading point read as "0.", leading zeros
 * of the whole part dropped, at most `decimals` decimals; undefined for an empty text or a lone point.
 */
export function sanitizeDecimal(value: unknown, decimals: number): string | undefined {
  const text = String(value ?? '').replace(/[^\d.]/g, '')
  const point = text.indexOf('.')
  let whole = point < 0 ? text : text.slice(0, point)
  const fraction =
    point < 0
      ? null
      : text
          .slice(point + 1)
          .replace(/\./g, '')
          .slice(0, decimals)
  whole = whole.replace(/^0+(?=\d)/, '')
  if (whole === '' && (fraction === null || fraction === '')) return undefined
  if (whole === '') whole = '0'
  return fraction === null || decimals <= 0 ? whole : `${whole}.${fraction}`
}

/** The number rounded to `decimals` and written without trailing zeros; undefined for no number. */
export function roundDecimal(value: unknown, decimals: number): string | undefined {
  if (isEmpty(value)) return undefined
  const d = parseDecimal(value)
  return d ? toPlainText(round(d, decimals)) : undefined
}

/** A whole number as it is typed: digits only, no leading zeros; undefined for an empty text. */
export function sanitizeInteger(value: unknown): string | undefined {
  const digits = String(value ?? '').replace(/\D/g, '')
  if (digits === '') return undefined
  return digits.replace(/^0+(?=\d)/, '')
}
