// Insurance answers carry ID numbers, voucher and card numbers, person numbers and names. The
// console keeps the shape of an answer for support, never these values in full.

const SENSITIVE = new Set([
  'certno',
  'mdtrt_cert_no',
  'psn_cert_no',
  'card_sn',
  'psn_no',
  'psnNo',
  'psn_name',
  'psnName',
  'name',
  'idCard',
  'idcard',
  'tel',
  'mobile',
  'addr',
  'brdy',
  'xfmx',
  'aae011',
  'purchasersIdCard',
  'purChasers',
])

/** Keeps the first and the last characters of a value of 6 or more, one at each end of shorter ones. */
export function maskText(value: string): string {
  const chars = Array.from(value)
  if (chars.length === 0) return ''
  if (chars.length <= 2) return '*'.repeat(chars.length)
  if (chars.length < 6) return chars[0] + '*'.repeat(chars.length - 2) + chars[chars.length - 1]
  const keep = chars.length >= 12 ? 4 : 2
  return (
    chars.slice(0, keep - 1).join('') + '*'.repeat(chars.length - (keep - 1) - 2) + chars.slice(-2).join('')
  )
}

/**
 * A copy for the console: sensitive fields masked at every depth. A plain text answer (a card
 * or voucher number) is masked as a whole.
 */
export function maskForLog(value: unknown, depth = 0): unknown {
  if (typeof value === 'string') return depth === 0 ? maskText(value) : value
  if (value === null || typeof value !== 'object' || depth > 8) return value
  if (Array.isArray(value)) return value.map((v) => maskForLog(v, depth + 1))
  const out: Record<string, unknown> = {}
  for (const [k, v] of Object.entries(value as Record<string, unknown>)) {
    if (SENSITIVE.has(k) && (typeof v === 'string' || typeof v === 'number')) out[k] = maskText(String(v))
    else if (k === 'result' && typeof v === 'string') out[k] = maskText(v)
    else out[k] = maskForLog(v, depth + 1)
  }
  return out
}
